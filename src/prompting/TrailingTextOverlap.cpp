#include "prompting/TrailingTextOverlap.h"

#include <algorithm>
#include <vector>

#include "foundation/Text.h"

namespace quillora {

namespace text = foundation::text;

namespace {

bool isOverlapTrimmingCharacter(char32_t scalar)
{
    static constexpr std::u32string_view kCharacters = U" .,!?:;\"'\u201C\u201D\u2018\u2019()[]{}";
    return kCharacters.find(scalar) != std::u32string_view::npos;
}

// The characters of the text in a form that compares blanks, case, closing punctuation and
// quotes alike.
std::vector<std::string> normalizedOverlapForm(std::string_view value)
{
    const auto words = text::split(text::lowercased(value), text::isWhitespaceCharacter, true);
    std::string joined;
    for (const std::string& word : words) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += word;
    }
    const std::string normalized = text::toNFC(text::trim(joined, isOverlapTrimmingCharacter));
    const auto characters = text::characters(normalized);
    return {characters.begin(), characters.end()};
}

bool beginsWith(const std::vector<std::string>& value, const std::vector<std::string>& prefix)
{
    return prefix.size() <= value.size() && std::equal(prefix.begin(), prefix.end(), value.begin());
}

// The largest k for which the last k characters of `completion` are the first k of
// `reference`; 0 for none.
size_t longestSuffixPrefixOverlap(const std::vector<std::string>& completion, const std::vector<std::string>& reference)
{
    for (size_t k = std::min(completion.size(), reference.size()); k > 0; --k) {
        if (std::equal(completion.end() - static_cast<std::ptrdiff_t>(k), completion.end(), reference.begin())) {
            return k;
        }
    }
    return 0;
}

}  // namespace

std::string trimmingTrailingTextOverlap(std::string_view completion, std::string_view reference)
{
    constexpr size_t kMinimumOverlap = 4;
    const std::string trimmedCompletion = text::trim(completion);
    const std::string trimmedReference = text::trim(reference);
    if (trimmedCompletion.empty() || trimmedReference.empty()) {
        return std::string(completion);
    }
    const auto normalizedCompletion = normalizedOverlapForm(trimmedCompletion);
    const auto normalizedReference = normalizedOverlapForm(trimmedReference);
    if (beginsWith(normalizedReference, normalizedCompletion)) {
        return {};
    }
    const size_t completionCount = text::characterCount(trimmedCompletion);
    if (beginsWith(normalizedCompletion, normalizedReference)) {
        return text::trim(
            text::prefix(trimmedCompletion, std::min(completionCount, text::characterCount(trimmedReference))));
    }
    const size_t overlap = longestSuffixPrefixOverlap(normalizedCompletion, normalizedReference);
    if (overlap < kMinimumOverlap) {
        return std::string(completion);
    }
    return text::trim(text::dropLast(trimmedCompletion, std::min(completionCount, overlap)));
}

}  // namespace quillora
