#include "prompting/PromptBudgetAllocation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

// Input positions, highest priority first; equal priorities keep their input order.
std::vector<size_t> servingOrder(const std::vector<PromptSection>& sections)
{
    std::vector<size_t> order(sections.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sections[a].priority > sections[b].priority; });
    return order;
}

// The text a section keeps with `remaining` tokens left, given the token count of its
// content; none when the section is dropped.
std::optional<std::string> keptText(const PromptSection& section, int64_t contentTokens, int64_t remaining)
{
    const auto characters = static_cast<int64_t>(text::characterCount(section.content));
    const double allowed =
        std::floor(static_cast<double>(characters) / static_cast<double>(std::max<int64_t>(contentTokens, 1)) *
                   static_cast<double>(remaining));
    // Compared as a double first: a huge budget must not overflow the conversion.
    const int64_t fitting = allowed >= static_cast<double>(characters) ? characters : static_cast<int64_t>(allowed);
    const int64_t kept = std::min(fitting, section.maxChars);
    if (kept < section.minChars) {
        return std::nullopt;
    }
    std::string cut;
    if (kept >= characters) {
        cut = section.content;
    } else if (kept >= 1) {
        const auto n = static_cast<size_t>(kept);
        cut = section.truncation == PromptSection::Truncation::preserveEnd ? text::suffix(section.content, n)
                                                                           : text::prefix(section.content, n);
    }
    std::string trimmed = text::trim(cut);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::vector<PromptSection> inInputOrder(const std::vector<PromptSection>& sections,
                                        const std::vector<std::optional<std::string>>& keptByPosition)
{
    std::vector<PromptSection> result;
    for (size_t position = 0; position < sections.size(); ++position) {
        if (keptByPosition[position]) {
            PromptSection kept = sections[position];
            kept.content = *keptByPosition[position];
            result.push_back(std::move(kept));
        }
    }
    return result;
}

}  // namespace

std::vector<PromptSection> allocatePromptBudget(const std::vector<PromptSection>& sections, int64_t budget,
                                                const PromptTokenCounter& tokenCount)
{
    return *allocatePromptBudgetIfCounted(
        sections, budget, [&tokenCount](std::string_view text) { return std::optional(tokenCount(text)); });
}

std::optional<std::vector<PromptSection>> allocatePromptBudgetIfCounted(const std::vector<PromptSection>& sections,
                                                                        int64_t budget,
                                                                        const PartialPromptTokenCounter& tokenCount)
{
    std::vector<std::optional<std::string>> keptByPosition(sections.size());
    int64_t remaining = std::max<int64_t>(budget, 0);
    for (const size_t position : servingOrder(sections)) {
        if (remaining == 0) {
            break;
        }
        const std::optional<int64_t> contentTokens = tokenCount(sections[position].content);
        if (!contentTokens) {
            return std::nullopt;
        }
        keptByPosition[position] = keptText(sections[position], *contentTokens, remaining);
        if (keptByPosition[position]) {
            const std::optional<int64_t> keptTokens = tokenCount(*keptByPosition[position]);
            if (!keptTokens) {
                return std::nullopt;
            }
            remaining = std::max<int64_t>(remaining - *keptTokens, 0);
        }
    }
    return inInputOrder(sections, keptByPosition);
}

foundation::Task<std::vector<PromptSection>> allocatePromptBudgetAsync(std::vector<PromptSection> sections,
                                                                       int64_t budget,
                                                                       AsyncPromptTokenCounter tokenCount)
{
    std::vector<std::optional<std::string>> keptByPosition(sections.size());
    int64_t remaining = std::max<int64_t>(budget, 0);
    for (const size_t position : servingOrder(sections)) {
        if (remaining == 0) {
            break;
        }
        const int64_t contentTokens = co_await tokenCount(sections[position].content);
        keptByPosition[position] = keptText(sections[position], contentTokens, remaining);
        if (keptByPosition[position]) {
            const int64_t keptTokens = co_await tokenCount(*keptByPosition[position]);
            remaining = std::max<int64_t>(remaining - keptTokens, 0);
        }
    }
    co_return inInputOrder(sections, keptByPosition);
}

}  // namespace quillora
