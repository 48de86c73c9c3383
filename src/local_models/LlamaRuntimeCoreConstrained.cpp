// Constrained decoding: a small beam search over the model's next tokens, steered by the
// autocomplete profile, and what happens to its finished continuations.

#include <algorithm>
#include <map>

#include "foundation/CancellationToken.h"
#include "foundation/Text.h"
#include "local_models/LlamaRuntimeCore.h"
#include "output/CaretWordHelpers.h"
#include "output/CompositeWordRecognizer.h"
#include "output/CurrentWordTypoGuard.h"
#include "output/LocalGenerationText.h"
#include "output/LocalGenerationTextRules.h"
#include "output/SystemWordRecognizer.h"

namespace quillora {

namespace text = foundation::text;

namespace {

// A child scoring further below the best child of its step is not worth keeping.
constexpr float pruningScoreMargin = 6.0f;
// Candidates shorter than this, folded, never count as echoes of the text after the caret.
constexpr size_t echoMinimumLength = 3;
// A text after the caret at least this long, folded, is an echo wherever a candidate holds it.
constexpr size_t echoLongLength = 8;

bool isComplete(const foundation::Bytes& bytes)
{
    return validUTF8PrefixLength(bytes).status == Utf8PrefixStatus::complete;
}

// A branch worth offering: it has reproduced the typed prefix and holds whole text.
bool canFinish(const LocalGenerationBranch& branch)
{
    return branch.remainingPrefix.empty() && !branch.text.empty() && isComplete(branch.bytes);
}

// The text without the typed prefix the way the suggestion shows it.
std::string visibleText(const std::string& candidate, const std::string& typedPrefix)
{
    return typedPrefix.empty() ? candidate : strippingTypedPrefix(candidate, typedPrefix);
}

bool ranksBefore(const LocalGenerationBranch& a, const LocalGenerationBranch& b)
{
    return a.score > b.score || (a.score == b.score && a.text < b.text);
}

// One branch per text, in the order the texts first appear: a later branch of the same text
// replaces the kept one only with a strictly higher score.
std::vector<LocalGenerationBranch> distinctTexts(const std::vector<LocalGenerationBranch>& branches)
{
    std::vector<LocalGenerationBranch> kept;
    std::map<std::string, size_t> indexByText;
    for (const LocalGenerationBranch& branch : branches) {
        const auto [found, inserted] = indexByText.try_emplace(branch.text, kept.size());
        if (inserted) {
            kept.push_back(branch);
        } else if (branch.score > kept[found->second].score) {
            kept[found->second] = branch;
        }
    }
    return kept;
}

// Where, in folded characters of the visible text, the text after the caret begins to be
// repeated; none when it is not.
std::optional<size_t> echoCutPosition(const std::string& foldedVisible, const std::string& foldedTrailing,
                                      std::string_view beforeCursorText, std::string_view afterCursorText)
{
    if (foldedTrailing.starts_with(foldedVisible)) {
        return 0;
    }
    if (text::characterCount(foldedTrailing) >= echoLongLength) {
        if (const std::optional<size_t> offset = characterOffsetOf(foldedVisible, foldedTrailing)) {
            return offset;
        }
    }
    const std::u32string before = text::scalars(beforeCursorText);
    const bool caretInsideWord = !before.empty() && text::isAlphanumeric(before.back());
    const std::string word = lowercasedAlphanumericFold(leadingAlphanumericRun(afterCursorText));
    if (caretInsideWord && text::characterCount(foldedVisible) >= 6 && !word.empty()) {
        const std::optional<size_t> offset = characterOffsetOf(foldedTrailing, foldedVisible);
        if (offset && text::characterCount(word) >= *offset) {
            return 0;
        }
    }
    return std::nullopt;
}

struct SearchContext {
    const MmapAutocompleteProfile& profile;
    const llama_vocab* vocabulary;
    SuggestionContextMode contextMode;
    const LlamaGenerationOptions& options;
    int64_t branchCount;
    int64_t widthLimit;
    std::string typedPrefix;
    std::string_view beforeCursorText;
    std::string_view afterCursorText;
    const CompositeWordRecognizer& recognizer;
    const CurrentWordTypoGuard& typoGuard;
};

bool endsGeneration(const llama_vocab* vocabulary, int32_t token)
{
    return token == llama_vocab_eos(vocabulary) || llama_vocab_is_eog(vocabulary, token);
}

// The children of one branch from its logit row; the branch itself, or a child, goes to the
// finished list where the search may end there.
void expandBranch(const LocalGenerationBranch& parent, std::span<const float> logits, const SearchContext& search,
                  std::vector<LocalGenerationBranch>& children, std::vector<LocalGenerationBranch>& finished)
{
    const auto end = [&] {
        if (canFinish(parent)) {
            finished.push_back(parent);
        }
    };
    if (logits.empty()) {
        end();
        return;
    }
    const LlamaRuntimeCore::RankedTokens ranked = LlamaRuntimeCore::rankedAutocompleteTokens(
        logits, search.profile, parent, search.contextMode, search.options, search.branchCount);
    if (ranked.tokens.empty() || (ranked.greedyToken && (endsGeneration(search.vocabulary, *ranked.greedyToken) ||
                                                         search.profile.stopBehavior(*ranked.greedyToken) ==
                                                             TokenStopBehavior::stopAndSuppress))) {
        end();
        return;
    }
    const size_t parentCharacters = text::characterCount(parent.text);
    for (const LlamaRuntimeCore::RankedAutocompleteToken& candidate : ranked.tokens) {
        const int32_t token = candidate.tokenID;
        if (endsGeneration(search.vocabulary, token)) {
            continue;
        }
        const std::optional<TokenProfileRecordRaw> record = search.profile.rawRecord(token);
        const TokenProfileFlags flags(record ? record->flags : 0);
        if (flags.contains(TokenProfileFlags::stop)) {
            continue;
        }
        if (flags.contains(TokenProfileFlags::sentenceEnd) && canFinish(parent)) {
            // Text that is already whole ends before a sentence end instead of taking it.
            finished.push_back(parent);
            continue;
        }

        const foundation::Bytes& bytes = candidate.bytes;
        const foundation::Bytes& pending = parent.remainingPrefix;
        foundation::Bytes remaining;
        if (!pending.empty()) {
            if (bytes.size() < pending.size() && std::equal(bytes.begin(), bytes.end(), pending.begin())) {
                remaining.assign(pending.begin() + static_cast<ptrdiff_t>(bytes.size()), pending.end());
            } else if (bytes.size() < pending.size() || !std::equal(pending.begin(), pending.end(), bytes.begin())) {
                continue;
            }
        }

        LocalGenerationBranch child = parent;
        child.bytes.insert(child.bytes.end(), bytes.begin(), bytes.end());
        const Utf8PrefixLength whole = validUTF8PrefixLength(child.bytes);
        if (whole.status == Utf8PrefixStatus::invalid) {
            continue;
        }
        const std::string decoded(child.bytes.begin(), child.bytes.begin() + static_cast<ptrdiff_t>(whole.length));
        child.text = text::isValidUtf8(decoded) ? decoded : "";
        const size_t childCharacters = text::characterCount(child.text);
        child.displayWidth =
            parent.displayWidth +
            static_cast<int64_t>(childCharacters > parentCharacters ? childCharacters - parentCharacters : 0);
        if (child.displayWidth > search.widthLimit) {
            continue;
        }
        child.tokenIDs.push_back(token);
        child.tokenByteLengths.push_back(static_cast<int64_t>(bytes.size()));
        child.tokenLogProbabilities.push_back(candidate.logProbability);
        child.score = parent.score + candidate.logProbability;
        child.remainingPrefix = std::move(remaining);

        if (LlamaRuntimeCore::candidateCreatesTypo(parent.text, child.text, search.recognizer, search.typoGuard)) {
            continue;
        }
        if (LlamaRuntimeCore::rejectsCandidateText(visibleText(child.text, search.typedPrefix), search.beforeCursorText,
                                                   search.afterCursorText, search.contextMode, search.typedPrefix,
                                                   search.options.detectedLanguageCode, &search.recognizer)) {
            continue;
        }
        const bool endsSentence = record && flags.contains(TokenProfileFlags::sentenceEnd) &&
                                  !flags.contains(TokenProfileFlags::stop);
        if (canFinish(child) && endsSentence && isGenuineSentenceEnd(child.text)) {
            finished.push_back(std::move(child));
        } else {
            children.push_back(std::move(child));
        }
    }
}

}  // namespace

std::vector<LocalGenerationBranch> LlamaRuntimeCore::prunedBeam(std::vector<LocalGenerationBranch> children,
                                                                int64_t width)
{
    std::vector<LocalGenerationBranch> kept = distinctTexts(children);
    std::ranges::sort(kept, ranksBefore);
    if (!kept.empty()) {
        const float floor = kept.front().score - pruningScoreMargin;
        std::erase_if(kept, [floor](const LocalGenerationBranch& branch) { return branch.score < floor; });
    }
    kept.resize(std::min(kept.size(), static_cast<size_t>(std::max<int64_t>(width, 1))));
    return kept;
}

bool LlamaRuntimeCore::isBeamSettled(const std::vector<LocalGenerationBranch>& finished,
                                     const std::vector<LocalGenerationBranch>& beam, int64_t k,
                                     std::string_view beforeCursorText, std::string_view afterCursorText)
{
    if (k < 1 || finished.empty() || beam.empty()) {
        return false;
    }
    std::vector<LocalGenerationBranch> candidates;
    std::ranges::copy_if(finished, std::back_inserter(candidates), [&](const LocalGenerationBranch& branch) {
        return !echoesTextAfterCaret(branch.text, beforeCursorText, afterCursorText, echoMinimumLength, echoLongLength);
    });
    candidates = distinctTexts(candidates);
    if (static_cast<int64_t>(candidates.size()) < k) {
        return false;
    }
    std::ranges::sort(candidates, ranksBefore);
    const float bestInBeam = std::ranges::max_element(beam, {}, &LocalGenerationBranch::score)->score;
    return candidates[static_cast<size_t>(k - 1)].score > bestInBeam;
}

std::vector<LocalGenerationBranch> LlamaRuntimeCore::trimmedAgainstTextAfterCaret(
    const std::vector<LocalGenerationBranch>& finished, const std::optional<std::string>& typedPrefix,
    std::string_view beforeCursorText, std::string_view afterCursorText)
{
    if (afterCursorText.empty()) {
        return finished;
    }
    const std::string prefix = typedPrefix.value_or("");
    const std::string foldedTrailing = lowercasedAlphanumericFold(afterCursorText);
    std::vector<LocalGenerationBranch> kept;
    for (const LocalGenerationBranch& branch : finished) {
        const std::string visible = visibleText(branch.text, prefix);
        const std::string foldedVisible = lowercasedAlphanumericFold(visible);
        const std::optional<size_t> cut =
            text::characterCount(foldedVisible) < echoMinimumLength || foldedTrailing.empty()
                ? std::nullopt
                : echoCutPosition(foldedVisible, foldedTrailing, beforeCursorText, afterCursorText);
        if (!cut) {
            kept.push_back(branch);
            continue;
        }
        const size_t count = characterCountWithinFoldedLength(visible, static_cast<int64_t>(*cut));
        if (count < echoMinimumLength) {
            continue;
        }
        const std::string trimmed = text::prefix(visible, count);
        if (echoesTextAfterCaret(trimmed, beforeCursorText, afterCursorText, echoMinimumLength, echoLongLength)) {
            continue;
        }
        LocalGenerationBranch shortened = branch;
        shortened.text = prefix + trimmed;
        shortened.displayWidth = static_cast<int64_t>(text::characterCount(shortened.text));
        kept.push_back(std::move(shortened));
    }
    return kept;
}

LlamaRuntimeCore::ConstrainedBeamGenerationResult LlamaRuntimeCore::generateConstrained(
    llama_context* context, const llama_vocab* vocabulary, std::span<const int32_t> promptTokens,
    const MmapAutocompleteProfile& profile, const std::optional<std::string>& typedPrefix,
    std::string_view afterCursorText, std::string_view beforeCursorText, SuggestionContextMode contextMode,
    const LlamaGenerationOptions& options)
{
    const int64_t branchCount = constrainedBranchCount(options);
    const int64_t settledCount = std::max<int64_t>(branchCount + 1, 3);
    const int64_t stepLimit = std::max<int64_t>(options.sampling.maxPredictionTokens, 0);
    const std::string prefix = typedPrefix.value_or("");
    const auto recognizer =
        std::make_shared<const CompositeWordRecognizer>(options.personalTerms, SystemWordRecognizer{});
    const std::shared_ptr<CurrentWordTypoGuard> typoGuard = CurrentWordTypoGuard::make(
        recognizer, contextMode, beforeCursorText, afterCursorText, options.detectedLanguageCode, typedPrefix);
    const SearchContext search{
        .profile = profile,
        .vocabulary = vocabulary,
        .contextMode = contextMode,
        .options = options,
        .branchCount = branchCount,
        .widthLimit = std::max<int64_t>(8 * options.sampling.maxPredictionTokens, 24),
        .typedPrefix = prefix,
        .beforeCursorText = beforeCursorText,
        .afterCursorText = afterCursorText,
        .recognizer = *recognizer,
        .typoGuard = *typoGuard,
    };

    std::vector<LocalGenerationBranch> beam(1);
    beam.front().remainingPrefix.assign(prefix.begin(), prefix.end());
    std::vector<LocalGenerationBranch> finished;
    for (int64_t step = 0; step < stepLimit && !beam.empty() && !foundation::isCurrentTaskCancelled(); ++step) {
        std::vector<std::vector<int32_t>> sequences;
        for (const LocalGenerationBranch& branch : beam) {
            sequences.push_back(branch.tokenIDs);
        }
        const std::vector<std::vector<float>> rows =
            evaluateBeamSequences(context, vocabulary, promptTokens, sequences);
        std::vector<LocalGenerationBranch> children;
        for (size_t index = 0; index < beam.size() && index < rows.size(); ++index) {
            if (foundation::isCurrentTaskCancelled()) {
                break;  // the children built so far still count
            }
            expandBranch(beam[index], rows[index], search, children, finished);
        }
        beam = prunedBeam(std::move(children), branchCount);
        if (isBeamSettled(finished, beam, settledCount, beforeCursorText, afterCursorText)) {
            break;
        }
    }
    std::ranges::copy_if(beam, std::back_inserter(finished), canFinish);

    std::vector<LocalGenerationBranch> ordered = reorderedByMidWordContinuation(
        rescoredBySuffix(trimmedAgainstTextAfterCaret(finished, typedPrefix, beforeCursorText, afterCursorText),
                         context, beforeCursorText, afterCursorText, typedPrefix, vocabulary),
        typedPrefix, options.beforeCursorText, contextMode);

    ConstrainedBeamGenerationResult result;
    if (!ordered.empty()) {
        result.text = std::ranges::min_element(ordered, ranksBefore)->text;
    }
    for (size_t position = 0; position < ordered.size(); ++position) {
        const LocalGenerationBranch& branch = ordered[position];
        const std::string display = visibleText(branch.text, prefix);
        const bool seen = std::ranges::any_of(result.branchSummaries, [&](const ConstrainedBeamBranchSummary& summary) {
            return summary.displayText == display;
        });
        if (display.empty() || seen ||
            rejectsCandidateText(display, beforeCursorText, afterCursorText, contextMode, prefix,
                                 options.detectedLanguageCode, recognizer.get())) {
            continue;
        }
        result.branchSummaries.push_back({display, static_cast<double>(branch.score), static_cast<int64_t>(position),
                                          static_cast<int64_t>(branch.tokenIDs.size())});
    }
    return result;
}

}  // namespace quillora
