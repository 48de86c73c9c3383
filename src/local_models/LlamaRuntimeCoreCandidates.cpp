// The branch count and the per-step candidate utilities of constrained decoding.

#include <algorithm>

#include "foundation/Text.h"
#include "local_models/LlamaRuntimeCore.h"
#include "output/CompositeWordRecognizer.h"
#include "output/CurrentWordTypoGuard.h"
#include "prompting/PromptTextHelpers.h"

namespace quillora {

namespace text = foundation::text;

namespace {

bool isProseMode(SuggestionContextMode mode)
{
    switch (mode) {
    case SuggestionContextMode::generalWriting:
    case SuggestionContextMode::emailReply:
    case SuggestionContextMode::chatMessage:
    case SuggestionContextMode::notesDocs:
    case SuggestionContextMode::supportReply:
    case SuggestionContextMode::marketingSocial: return true;
    default: return false;
    }
}

// A lower logit is worse; of equal logits the higher index is.
bool isWorse(const AutocompleteLogitCandidate& candidate, const AutocompleteLogitCandidate& other)
{
    return candidate.logit < other.logit || (candidate.logit == other.logit && candidate.tokenIndex > other.tokenIndex);
}

}  // namespace

int LlamaRuntimeCore::constrainedBranchCount(const LlamaGenerationOptions& options)
{
    if (options.sampling.topK == 1) {
        return 1;
    }
    const int base = endsWithMidSentenceCapitalizedWord(options.beforeCursorText) ? 3 : 2;
    const int count = options.sampling.topK >= 2 ? static_cast<int>(std::min<int64_t>(base, options.sampling.topK))
                                                 : base;
    // A capitalised word being typed in prose is often a name: look wider.
    if (isProseMode(options.sampling.contextMode) && options.sampling.requiredPrefix &&
        !text::trim(*options.sampling.requiredPrefix).empty()) {
        const std::string word = CurrentWordTypoGuard::currentWord(options.beforeCursorText);
        const std::vector<std::string_view> characters = text::characters(word);
        if (!characters.empty() && isUppercaseLetterCharacter(characters.front())) {
            return 3;
        }
    }
    return count;
}

std::vector<AutocompleteLogitCandidate> LlamaRuntimeCore::allLogitCandidates(std::span<const float> logits)
{
    std::vector<AutocompleteLogitCandidate> candidates;
    candidates.reserve(logits.size());
    for (size_t index = 0; index < logits.size(); ++index) {
        candidates.push_back({static_cast<int32_t>(index), logits[index]});
    }
    return candidates;
}

std::vector<AutocompleteLogitCandidate> LlamaRuntimeCore::topLogitCandidates(std::span<const float> logits, int64_t k)
{
    const auto kept = static_cast<size_t>(std::max<int64_t>(k, 1));
    if (kept >= logits.size()) {
        return allLogitCandidates(logits);
    }
    // A min-heap in an array (children of i at 2i+1 and 2i+2) whose root is the worst kept.
    std::vector<AutocompleteLogitCandidate> heap;
    heap.reserve(kept);
    for (size_t index = 0; index < logits.size(); ++index) {
        const AutocompleteLogitCandidate candidate{static_cast<int32_t>(index), logits[index]};
        if (heap.size() < kept) {
            heap.push_back(candidate);
            for (size_t child = heap.size() - 1; child > 0;) {
                const size_t parent = (child - 1) / 2;
                if (!isWorse(heap[child], heap[parent])) {
                    break;
                }
                std::swap(heap[child], heap[parent]);
                child = parent;
            }
            continue;
        }
        if (!isWorse(heap.front(), candidate)) {
            continue;
        }
        heap.front() = candidate;
        for (size_t node = 0;;) {
            size_t worst = node;
            const size_t left = 2 * node + 1;
            const size_t right = left + 1;
            if (left < heap.size() && isWorse(heap[left], heap[worst])) {
                worst = left;
            }
            if (right < heap.size() && isWorse(heap[right], heap[worst])) {
                worst = right;
            }
            if (worst == node) {
                break;
            }
            std::swap(heap[node], heap[worst]);
            node = worst;
        }
    }
    return heap;
}

bool LlamaRuntimeCore::repeatsNGram(int32_t token, std::span<const int32_t> history, int64_t n)
{
    if (n < 2 || static_cast<int64_t>(history.size()) < n) {
        return false;
    }
    std::vector<int32_t> gram(history.end() - static_cast<ptrdiff_t>(n - 1), history.end());
    gram.push_back(token);
    return std::search(history.begin(), history.end(), gram.begin(), gram.end()) != history.end();
}

bool LlamaRuntimeCore::candidateCreatesTypo(std::string_view previousText, std::string_view currentText,
                                            const CompositeWordRecognizer& recognizer,
                                            const CurrentWordTypoGuard& guard)
{
    if (!guard.enabled || guard.stem.empty()) {
        return false;
    }
    const std::optional<std::string> word = guard.completedWord(previousText, currentText);
    if (!word || !CurrentWordTypoGuard::isCheckableWord(*word) ||
        guard.contextWords.contains(text::lowercased(*word))) {
        return false;
    }
    return !recognizer.isValidWord(*word, guard.language);
}

}  // namespace quillora
