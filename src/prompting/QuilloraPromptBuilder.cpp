#include "prompting/QuilloraPromptBuilder.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "core/WritingStyleRules.h"
#include "foundation/Text.h"
#include "prompting/ApproximateQuilloraPromptTokenCounter.h"
#include "prompting/PromptTextHelpers.h"

namespace quillora {

namespace text = foundation::text;

namespace {

constexpr std::string_view kCompletionInstructions = "completionInstructions";
constexpr std::string_view kRequestPolicies = "requestPolicies";
constexpr std::string_view kWritingStyleRules = "writingStyleRules";
constexpr std::string_view kUserProfile = "userProfile";
constexpr std::string_view kPreviousUserInputs = "previousUserInputs";
constexpr std::string_view kPersonalization = "personalization";
constexpr std::string_view kApplicationProfile = "applicationProfile";
constexpr std::string_view kCompatibilityInstructions = "compatibilityInstructions";
constexpr std::string_view kScreenContext = "screenContext";
constexpr std::string_view kClipboard = "clipboard";
constexpr std::string_view kAfterCursor = "afterCursor";
constexpr std::string_view kFinalInstruction = "finalInstruction";
constexpr std::string_view kBeforeCursor = "beforeCursor";

constexpr std::array kRenderOrder{
    kCompletionInstructions,
    kRequestPolicies,
    kCompatibilityInstructions,
    kWritingStyleRules,
    kUserProfile,
    kPreviousUserInputs,
    kPersonalization,
    kApplicationProfile,
    kScreenContext,
    kClipboard,
    kAfterCursor,
    kFinalInstruction,
    kBeforeCursor,
};

// The sections that the caret reserve may trim to make room for the caret texts.
constexpr std::array kTrimmableSections{
    kCompletionInstructions,    kRequestPolicies, kWritingStyleRules, kPersonalization,  kApplicationProfile,
    kCompatibilityInstructions, kScreenContext,   kClipboard,         kFinalInstruction,
};

constexpr std::array<std::string_view, 6> kCompletionInstructionLines{
    "Continue the writer's text at the caret.",
    "Match the existing tone, language, casing, and punctuation.",
    "If text exists after the caret, bridge into it and write only text that should be inserted before it.",
    "For emails, messages, notes, and forms, continue the draft directly.",
    "Use clipboard text only when it fits the current sentence.",
    "For code-like text, preserve identifiers, indentation, quotes, brackets, and surrounding syntax.",
};

constexpr int64_t kMaxFittingRounds = 48;

bool isCaretSection(std::string_view name) { return name == kBeforeCursor || name == kAfterCursor; }

template <class Strings>
std::string joined(const Strings& strings, std::string_view separator)
{
    std::string result;
    bool first = true;
    for (const auto& string : strings) {
        if (!first) {
            result += separator;
        }
        result += string;
        first = false;
    }
    return result;
}

// Trailing ASCII is stripped from the end without decoding the whole text (an ASCII byte is
// always a scalar of its own); what ends in other text is left to the full scan.
std::string withoutTrailingWhitespace(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && static_cast<unsigned char>(text[end - 1]) < 0x80) {
        if (!text::isWhitespaceOrNewline(static_cast<char32_t>(text[end - 1]))) {
            return std::string(text.substr(0, end));
        }
        --end;
    }
    return text::trimEnd(text.substr(0, end));
}

QuilloraPromptSection* firstSectionNamed(std::vector<QuilloraPromptSection>& sections, std::string_view name)
{
    const auto found = std::find_if(sections.begin(), sections.end(),
                                    [&](const QuilloraPromptSection& section) { return section.name == name; });
    return found == sections.end() ? nullptr : &*found;
}

}  // namespace

QuilloraPromptBuilder::QuilloraPromptBuilder(int64_t maxPromptTokens,
                                             std::shared_ptr<const QuilloraPromptTokenCounting> tokenCounter)
    : tokenCounter_(std::move(tokenCounter)), maxPromptTokens_(maxPromptTokens)
{
    if (!tokenCounter_) {
        throw std::invalid_argument("QuilloraPromptBuilder needs a token counter");
    }
}

std::shared_ptr<const QuilloraPromptTokenCounting> QuilloraPromptBuilder::defaultTokenCounter()
{
    return std::make_shared<const ApproximateQuilloraPromptTokenCounter>();
}

// --- Sections ---------------------------------------------------------------------------------

std::vector<std::string> QuilloraPromptBuilder::requestPolicyLines(const QuilloraPromptInputs& inputs) const
{
    std::vector<std::string> lines{
        "Writing in " + inputs.applicationName + ".",
        contextModePromptLine(inputs.contextMode),
        languageInstructionPromptLine(inputs.writingLanguagePreference, inputs.detectedLanguageCode),
        "Quillora is a local-first Linux autocomplete app.",
    };
    if (const auto hint =
            detectedLanguageHintPromptLine(inputs.writingLanguagePreference, inputs.detectedLanguageCode)) {
        lines.push_back("- " + *hint);
    }
    if (isPresent(inputs.localGenerationHint)) {
        lines.push_back("- Local generation profile: " + *inputs.localGenerationHint);
    }
    return lines;
}

std::vector<QuilloraPromptSection> QuilloraPromptBuilder::promptSections(const QuilloraPromptInputs& inputs) const
{
    using Mode = QuilloraPromptTruncationMode;
    const int64_t requested = inputs.maxPromptTokens;
    const bool small = requested < 512;
    const int64_t quarter = std::max<int64_t>(requested, 128) / 4;

    std::vector<QuilloraPromptSection> sections;
    const auto add = [&](std::string_view name, std::string content, int64_t priority, int64_t minBudget,
                         int64_t maxBudget, Mode mode) {
        sections.push_back({std::string(name), std::move(content), priority, minBudget, maxBudget, mode});
    };

    add(kCompletionInstructions, joined(kCompletionInstructionLines, "\n"), 100, small ? 24 : 48, small ? quarter : 192,
        Mode::none);
    add(kRequestPolicies, joined(requestPolicyLines(inputs), "\n"), 95, small ? 8 : 16, small ? quarter : 128,
        Mode::none);
    if (const auto rules = sanitizedWritingStyleRules(inputs.writingStyleRules); !rules.empty()) {
        add(kWritingStyleRules, "Writing style: " + joined(rules, ", ") + ".", 80, 0, 384, Mode::hard);
    }
    if (inputs.userName && !text::trim(*inputs.userName).empty()) {
        add(kUserProfile, "Written by " + *inputs.userName + ".", 75, 0, 96, Mode::hard);
    }
    if (!inputs.previousUserInputs.empty()) {
        add(kPreviousUserInputs, joined(inputs.previousUserInputs, "\n"), 72, 0, 384, Mode::hard);
    }
    if (isPresent(inputs.personalizationContext)) {
        add(kPersonalization, *inputs.personalizationContext, 70, 0, 384, Mode::hard);
    }
    if (isPresent(inputs.applicationProfileContext)) {
        add(kApplicationProfile, *inputs.applicationProfileContext, 68, 0, 384, Mode::hard);
    }
    if (isPresent(inputs.compatibilityPolicy.customInstructions)) {
        add(kCompatibilityInstructions, *inputs.compatibilityPolicy.customInstructions, 85, 0, 256, Mode::hard);
    }
    add(kScreenContext,
        isPresent(inputs.visualContextSummary) ? "Nearby on screen: " + *inputs.visualContextSummary : "", 60, 0, 512,
        Mode::preserveStart);
    if (isPresent(inputs.clipboardContext)) {
        add(kClipboard, *inputs.clipboardContext, 40, 0, 384, Mode::preserveStart);
    }
    if (!inputs.suffixText.empty()) {
        add(kAfterCursor, inputs.suffixText, 90, 0, 512, Mode::preserveStart);
    }
    add(kFinalInstruction, inputs.completionLengthInstruction, 98, small ? 12 : 24, small ? quarter : 128, Mode::hard);
    add(kBeforeCursor, withoutTrailingWhitespace(inputs.prefixText), 100, 64, 2048, Mode::preserveEnd);
    return sections;
}

// --- Rendering --------------------------------------------------------------------------------

std::optional<std::string> QuilloraPromptBuilder::sectionBody(const QuilloraPromptSection& section,
                                                              bool includesBeforeCursor)
{
    if (section.name == kScreenContext || section.name == kClipboard || section.name == kAfterCursor) {
        return std::nullopt;
    }
    if (section.name == kBeforeCursor) {
        return includesBeforeCursor ? std::optional(section.content) : std::nullopt;
    }
    return section.content.empty() ? std::nullopt : std::optional(section.content);
}

std::string QuilloraPromptBuilder::renderPrompt(const std::vector<QuilloraPromptSection>& sections)
{
    std::vector<std::string> pending;
    std::vector<std::string> output;
    // The labelled context lines gathered since the last block form one block of their own.
    const auto flushPending = [&] {
        if (pending.empty()) {
            return;
        }
        if (!output.empty()) {
            output.emplace_back();
        }
        output.insert(output.end(), pending.begin(), pending.end());
        pending.clear();
    };

    for (const QuilloraPromptSection& section : sections) {
        const bool labelled = section.name == kScreenContext || section.name == kClipboard ||
                              section.name == kAfterCursor;
        if (labelled && !section.content.empty()) {
            const std::string_view label = section.name == kClipboard     ? "On the clipboard: "
                                           : section.name == kAfterCursor ? "After the caret: "
                                                                          : "";
            pending.push_back(std::string(label) + section.content);
            continue;
        }
        // Any other section, an emptied context section included, closes the gathered lines
        // as a block, even when it then adds nothing itself.
        flushPending();
        const auto body = sectionBody(section, true);
        if (!body || body->empty()) {
            continue;
        }
        // The request policies follow the completion instructions without a blank line.
        if (section.name != kCompletionInstructions && section.name != kRequestPolicies && !output.empty()) {
            output.emplace_back();
        }
        output.push_back(*body);
    }
    flushPending();
    return joined(output, "\n");
}

size_t QuilloraPromptBuilder::renderOrderIndex(std::string_view name)
{
    return static_cast<size_t>(std::find(kRenderOrder.begin(), kRenderOrder.end(), name) - kRenderOrder.begin());
}

int64_t QuilloraPromptBuilder::renderedCount(const std::vector<QuilloraPromptSection>& sections) const
{
    return count(renderPrompt(sections));
}

// --- Fitting ----------------------------------------------------------------------------------

QuilloraPromptBuilder::Result QuilloraPromptBuilder::build(const QuilloraPromptInputs& inputs) const
{
    const int64_t budget = std::max<int64_t>(std::min(inputs.maxPromptTokens, maxPromptTokens_), 0);
    std::vector<QuilloraPromptSection> sections = allocateSections(promptSections(inputs), budget);
    // The first pass may cut the caret texts; the caret reserve fills them in again.
    enforceBudget(renderPrompt(sections), sections, budget, false);
    reserveCaretBudget(sections, inputs, budget);
    std::string prompt = renderPrompt(sections);
    if (count(prompt) > budget) {
        prompt = enforceBudget(prompt, sections, budget, true);
    }
    const int64_t tokenCount = count(prompt);
    return {std::move(prompt), std::move(sections), tokenCount};
}

std::vector<QuilloraPromptSection> QuilloraPromptBuilder::allocateSections(std::vector<QuilloraPromptSection> sections,
                                                                           int64_t budget) const
{
    std::vector<QuilloraPromptSection> mainGroup;
    std::vector<QuilloraPromptSection> caretGroup;
    for (QuilloraPromptSection& section : sections) {
        (isCaretSection(section.name) ? caretGroup : mainGroup).push_back(std::move(section));
    }
    // The least important sections are served first; the caret texts take what is left.
    std::stable_sort(mainGroup.begin(), mainGroup.end(), [](const auto& a, const auto& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.name < b.name;
    });
    std::stable_sort(caretGroup.begin(), caretGroup.end(),
                     [](const auto& a, const auto& b) { return a.name == kAfterCursor && b.name != kAfterCursor; });

    std::vector<QuilloraPromptSection> result;
    int64_t remaining = budget;
    for (std::vector<QuilloraPromptSection>* group : {&mainGroup, &caretGroup}) {
        for (size_t index = 0; index < group->size(); ++index) {
            QuilloraPromptSection section = std::move((*group)[index]);
            const int64_t separator = (!result.empty() || index > 0) ? count("\n") : 0;
            // A section that is a block of its own is charged its full content on top of
            // what it keeps.
            const auto body = sectionBody(section, false);
            const int64_t overhead = separator + (body ? count(*body) : 0);
            const int64_t cap = std::min(count(section.content), section.maxBudget);
            const int64_t allowed = std::min(std::max<int64_t>(remaining - overhead, 0), cap);
            section.content = truncate(section.content, allowed, section.truncationMode);
            remaining = std::max<int64_t>(remaining - count(section.content) - overhead, 0);
            result.push_back(std::move(section));
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return renderOrderIndex(a.name) < renderOrderIndex(b.name); });
    return result;
}

std::string QuilloraPromptBuilder::enforceBudget(const std::string& prompt,
                                                 std::vector<QuilloraPromptSection>& sections, int64_t budget,
                                                 bool protectsCaretSections) const
{
    int64_t total = count(prompt);
    if (total <= budget) {
        return prompt;
    }
    // Least important first; the text after the caret, then the text before it, last.
    const auto cutRank = [&](size_t position) {
        const std::string& name = sections[position].name;
        return name == kBeforeCursor ? 2 : name == kAfterCursor ? 1 : 0;
    };
    std::vector<size_t> cutOrder(sections.size());
    std::iota(cutOrder.begin(), cutOrder.end(), size_t{0});
    std::stable_sort(cutOrder.begin(), cutOrder.end(), [&](size_t a, size_t b) {
        if (cutRank(a) != cutRank(b)) {
            return cutRank(a) < cutRank(b);
        }
        return cutRank(a) == 0 && sections[a].priority < sections[b].priority;
    });

    std::optional<std::string> rendering;
    for (int64_t sweep = 0; sweep < kMaxFittingRounds && total > budget; ++sweep) {
        bool changed = false;
        for (const size_t position : cutOrder) {
            if (total <= budget) {
                break;
            }
            QuilloraPromptSection& section = sections[position];
            if (protectsCaretSections && isCaretSection(section.name)) {
                continue;
            }
            const int64_t tokens = count(section.content);
            if (tokens == 0) {
                continue;
            }
            // Truncation modes do not apply here: even sections that allocation never cuts are cut.
            const int64_t target = tokens - (total - budget);
            std::string cut;
            if (target >= tokens) {
                cut = section.content;
            } else if (target >= 1) {
                cut = section.name == kBeforeCursor ? truncatePreservingEnd(section.content, target)
                                                    : truncatePreservingStart(section.content, target);
            }
            if (cut == section.content) {
                continue;
            }
            section.content = std::move(cut);
            rendering = renderPrompt(sections);
            total = count(*rendering);
            changed = true;
        }
        if (!changed) {
            break;
        }
    }
    return rendering ? *rendering : prompt;
}

void QuilloraPromptBuilder::reserveCaretBudget(std::vector<QuilloraPromptSection>& sections,
                                               const QuilloraPromptInputs& inputs, int64_t budget) const
{
    if (!firstSectionNamed(sections, kBeforeCursor)) {
        return;
    }
    const std::string before = withoutTrailingWhitespace(inputs.prefixText);
    const std::string& after = inputs.suffixText;
    const int64_t beforeTokens = count(before);
    const int64_t afterTokens = count(after);

    int64_t afterReserve = 0;
    int64_t beforeReserve = 0;
    if (!after.empty() && budget < 192) {
        afterReserve = std::min<int64_t>(afterTokens, 24);
        beforeReserve = std::min<int64_t>(beforeTokens, 48);
    } else if (!after.empty()) {
        afterReserve = std::min(afterTokens, budget / 8);
        beforeReserve = std::min(beforeTokens, budget / 4);
    } else {
        beforeReserve = budget >= 192 ? std::min(beforeTokens, budget / 4) : std::min<int64_t>(beforeTokens, 48);
    }
    const int64_t available = std::max<int64_t>(budget - beforeReserve - afterReserve, 0);

    std::vector<QuilloraPromptSection> work = sections;
    for (QuilloraPromptSection& section : work) {
        if (isCaretSection(section.name)) {
            section.content.clear();
        }
    }
    for (int64_t trims = 0; trims < kMaxFittingRounds && renderedCount(work) > available; ++trims) {
        if (!trimLargestSection(work)) {
            break;
        }
    }

    // The caret texts share what the trimmed sections leave, taken from the inputs again.
    const int64_t left = std::max<int64_t>(budget - renderedCount(work), 0);
    const int64_t beforeBudget = std::min(2 * left / 3, beforeTokens);
    QuilloraPromptSection* beforeSection = firstSectionNamed(work, kBeforeCursor);
    beforeSection->content = truncate(before, beforeBudget, QuilloraPromptTruncationMode::preserveEnd);
    const int64_t rest = std::max<int64_t>(left - count(beforeSection->content), 0);

    QuilloraPromptSection* afterSection = firstSectionNamed(work, kAfterCursor);
    if (afterSection && !after.empty()) {
        const int64_t afterBudget = std::min(rest, afterTokens);
        if (afterBudget < 1) {
            afterSection->content.clear();
        } else {
            afterSection->content = afterBudget < afterTokens ? truncatePreservingStart(after, afterBudget) : after;
        }
    }
    sections = std::move(work);
}

bool QuilloraPromptBuilder::trimLargestSection(std::vector<QuilloraPromptSection>& sections) const
{
    QuilloraPromptSection* largest = nullptr;
    int64_t largestTokens = 0;
    for (QuilloraPromptSection& section : sections) {
        if (std::find(kTrimmableSections.begin(), kTrimmableSections.end(), section.name) == kTrimmableSections.end()) {
            continue;
        }
        const int64_t tokens = count(section.content);
        if (!largest || tokens > largestTokens) {
            largest = &section;
            largestTokens = tokens;
        }
    }
    if (!largest || largestTokens == 0) {
        return false;
    }
    const int64_t cut = largestTokens < 40 ? 8 : largestTokens / 5;
    // Every trimmable section keeps its start.
    std::string trimmed = truncate(largest->content, std::max<int64_t>(largestTokens - cut, 0),
                                   QuilloraPromptTruncationMode::preserveStart);
    if (trimmed == largest->content) {
        return false;
    }
    largest->content = std::move(trimmed);
    return true;
}

}  // namespace quillora
