// The text checks of constrained decoding's candidates and finished branches: the rejection
// test, the rescoring by the text after the caret and the ordering inside a word.

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/CancellationToken.h"
#include "foundation/Text.h"
#include "local_models/LlamaRuntimeCore.h"
#include "output/CaretWordHelpers.h"
#include "output/CompositeWordRecognizer.h"
#include "output/CurrentWordTypoGuard.h"
#include "output/LocalGenerationTextRules.h"
#include "output/ModelOutputSanitizer.h"

namespace quillora {

namespace {

// The text after the caret is probed by at most this many of its first tokens.
constexpr size_t suffixProbeTokens = 3;
// Open words shorter than this stay near the front when a word is being finished.
constexpr size_t shortOpenWordLength = 5;

std::string withoutTypedPrefix(std::string_view text, std::string_view typedPrefix)
{
    return typedPrefix.empty() ? std::string(text) : strippingTypedPrefix(text, typedPrefix);
}

bool isCodeLikeForSpelling(SuggestionContextMode mode)
{
    using enum SuggestionContextMode;
    return mode == codeEditor || mode == codeEditorSidebarChat || mode == codeCommentDocstring ||
           mode == terminalAIPrompt;
}

bool reordersInsideWords(SuggestionContextMode mode)
{
    using enum SuggestionContextMode;
    return mode == generalWriting || mode == emailReply || mode == chatMessage || mode == notesDocs ||
           mode == supportReply || mode == marketingSocial;
}

int rank(LlamaRuntimeCore::MidWordContinuationClass kind)
{
    using enum LlamaRuntimeCore::MidWordContinuationClass;
    switch (kind) {
    case closed: return 3;
    case shortOpen: return 2;
    case boundaryOrEmpty: return 1;
    case longOpen: return 0;
    }
    return 0;
}

// The log-probability of token x under the row's logits; none when x lies outside the row or
// the row has no finite mass.
std::optional<float> logProbability(const std::vector<float>& row, int32_t x)
{
    if (x < 0 || static_cast<size_t>(x) >= row.size()) {
        return std::nullopt;
    }
    const float m = *std::ranges::max_element(row);
    float z = 0;
    for (const float v : row) {
        if (std::isfinite(v)) {
            z += std::exp(v - m);
        }
    }
    if (!(z > 0)) {
        return std::nullopt;
    }
    return row[static_cast<size_t>(x)] - (m + std::log(z));
}

}  // namespace

bool LlamaRuntimeCore::rejectsCandidateText(std::string_view candidate, std::string_view beforeCursorText,
                                            std::string_view afterCursorText, SuggestionContextMode contextMode,
                                            std::string_view typedPrefix,
                                            const std::optional<std::string>& languageCode,
                                            const CompositeWordRecognizer* recognizer)
{
    if (candidate.empty()) {
        return false;
    }
    if (startsWithAssistantPreamble(candidate)) {
        return true;
    }
    const std::string visible = withoutTypedPrefix(candidate, typedPrefix);
    const std::span<const uint8_t> typedBytes(reinterpret_cast<const uint8_t*>(typedPrefix.data()), typedPrefix.size());
    if (continuesWithCapitalizedWord(candidate, beforeCursorText, typedBytes) ||
        startsLatinAfterCJKText(visible, beforeCursorText, contextMode) ||
        joinsWordAcrossApostropheOrHyphen(visible, beforeCursorText, contextMode)) {
        return true;
    }
    if (recognizer == nullptr || isCodeLikeForSpelling(contextMode)) {
        return false;
    }
    const std::string stem = CurrentWordTypoGuard::currentWord(beforeCursorText);
    if (stem.empty()) {
        return false;
    }
    // The typed prefix may stand in the candidate twice (the model repeated it); both go.
    const std::string tail = withoutTypedPrefix(visible, typedPrefix);
    const std::string_view head = CurrentWordTypoGuard::leadingWordCharacters(tail);
    if (head.empty()) {
        return false;
    }
    const std::string word = stem + std::string(head);
    std::set<std::string> contextWords = CurrentWordTypoGuard::wordSet(beforeCursorText);
    contextWords.merge(CurrentWordTypoGuard::wordSet(afterCursorText));
    if (!CurrentWordTypoGuard::isCheckableWord(word) || contextWords.contains(foundation::text::lowercased(word))) {
        return false;
    }
    const std::optional<std::string_view> language = languageCode ? std::optional<std::string_view>(*languageCode)
                                                                  : std::nullopt;
    if (head.size() < tail.size()) {
        return !recognizer->isValidWord(word, language);
    }
    return !recognizer->hasCompletion(word, language);
}

std::vector<LocalGenerationBranch> LlamaRuntimeCore::rescoredBySuffix(
    std::vector<LocalGenerationBranch> branches, llama_context* context, std::string_view beforeCursorText,
    std::string_view afterCursorText, const std::optional<std::string>& typedPrefix, const llama_vocab* vocabulary)
{
    if (branches.size() < 2 || afterCursorText.empty()) {
        return branches;
    }
    std::vector<int32_t> probe = tokenize(afterCursorText, vocabulary, false, false);
    probe.resize(std::min(probe.size(), suffixProbeTokens));
    const std::string base = foundation::text::trimEnd(beforeCursorText);

    struct Entry {
        size_t branch;
        std::vector<int32_t> tokens;
    };
    std::vector<Entry> entries;
    for (size_t index = 0; index < branches.size(); ++index) {
        const std::string text = base + withoutTypedPrefix(branches[index].text, typedPrefix.value_or(""));
        // An empty text has no tokens (and the tokenizer refuses it); its branch takes no part.
        if (!text.empty()) {
            entries.push_back({index, tokenize(text, vocabulary, false, false)});
        }
    }
    if (entries.empty()) {
        return branches;
    }
    // The longest token prefix that every entry shares is evaluated once, as the anchor.
    size_t anchorLength = entries.front().tokens.size();
    for (const Entry& entry : entries) {
        const auto mismatch = std::ranges::mismatch(entries.front().tokens, entry.tokens);
        anchorLength = std::min(anchorLength, static_cast<size_t>(mismatch.in1 - entries.front().tokens.begin()));
    }
    const std::span<const int32_t> anchor(entries.front().tokens.data(), anchorLength);

    std::vector<float> sums(branches.size(), 0);
    std::vector<int> counts(branches.size(), 0);
    for (size_t position = 0; position < probe.size(); ++position) {
        if (foundation::isCurrentTaskCancelled()) {
            return branches;
        }
        std::vector<std::vector<int32_t>> sequences;
        for (const Entry& entry : entries) {
            std::vector<int32_t> sequence(entry.tokens.begin() + static_cast<std::ptrdiff_t>(anchorLength),
                                          entry.tokens.end());
            sequence.insert(sequence.end(), probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(position));
            sequences.push_back(std::move(sequence));
        }
        const std::vector<std::vector<float>> rows = evaluateBeamSequences(context, vocabulary, anchor, sequences);
        if (rows.size() != entries.size()) {
            return branches;
        }
        for (size_t index = 0; index < entries.size(); ++index) {
            if (const std::optional<float> lp = logProbability(rows[index], probe[position])) {
                sums[entries[index].branch] += *lp;
                ++counts[entries[index].branch];
            }
        }
    }
    for (size_t index = 0; index < branches.size(); ++index) {
        if (counts[index] > 0) {
            branches[index].score += sums[index] / static_cast<float>(counts[index]);
        }
    }
    return branches;
}

LlamaRuntimeCore::MidWordContinuationClass LlamaRuntimeCore::midWordContinuationClass(std::string_view candidate,
                                                                                      std::string_view typedPrefix)
{
    const std::string rest = strippingTypedPrefix(candidate, typedPrefix);
    const std::string_view head = CurrentWordTypoGuard::leadingWordCharacters(rest);
    if (head.empty()) {
        return MidWordContinuationClass::boundaryOrEmpty;
    }
    if (head.size() < rest.size() || head.find('\'') != std::string_view::npos ||
        head.find("\u2019") != std::string_view::npos) {
        return MidWordContinuationClass::closed;
    }
    return foundation::text::characterCount(head) < shortOpenWordLength ? MidWordContinuationClass::shortOpen
                                                                        : MidWordContinuationClass::longOpen;
}

std::vector<LocalGenerationBranch> LlamaRuntimeCore::reorderedByMidWordContinuation(
    std::vector<LocalGenerationBranch> branches, const std::optional<std::string>& typedPrefix,
    std::string_view beforeCursorText, SuggestionContextMode contextMode)
{
    if (branches.size() < 2 || !reordersInsideWords(contextMode) || !typedPrefix || typedPrefix->empty() ||
        CurrentWordTypoGuard::currentWord(beforeCursorText).empty()) {
        return branches;
    }
    std::vector<std::pair<int, LocalGenerationBranch>> ranked;
    for (LocalGenerationBranch& branch : branches) {
        ranked.emplace_back(rank(midWordContinuationClass(branch.text, *typedPrefix)), std::move(branch));
    }
    const int closedRank = rank(MidWordContinuationClass::closed);
    const int longOpenRank = rank(MidWordContinuationClass::longOpen);
    const bool mixed = std::ranges::any_of(ranked, [&](const auto& entry) { return entry.first == closedRank; }) &&
                       std::ranges::any_of(ranked, [&](const auto& entry) { return entry.first == longOpenRank; });
    if (mixed) {
        std::ranges::stable_sort(ranked, std::greater{}, &std::pair<int, LocalGenerationBranch>::first);
    }
    std::vector<LocalGenerationBranch> ordered;
    for (auto& entry : ranked) {
        ordered.push_back(std::move(entry.second));
    }
    return ordered;
}

}  // namespace quillora
