// Ranking a branch's candidate tokens under the model's autocomplete profile.

#include <algorithm>
#include <cmath>
#include <limits>

#include "local_models/LlamaRuntimeCore.h"

namespace quillora {

namespace {

// A temperature at or below this ranks as this.
constexpr float minimumRankingTemperature = 0.05f;
constexpr int64_t minimumCandidateCount = 256;

CompletionMode completionMode(SuggestionContextMode mode)
{
    switch (mode) {
    case SuggestionContextMode::codeEditor:
    case SuggestionContextMode::codeEditorSidebarChat:
    case SuggestionContextMode::codeCommentDocstring:
    case SuggestionContextMode::multilingualCodeSwitching: return CompletionMode::code;
    case SuggestionContextMode::terminalAIPrompt: return CompletionMode::terminal;
    default: return CompletionMode::prose;
    }
}

// The modes whose suggestions stay within one paragraph.
bool dropsLineBreaks(SuggestionContextMode mode)
{
    switch (mode) {
    case SuggestionContextMode::generalWriting:
    case SuggestionContextMode::emailReply:
    case SuggestionContextMode::chatMessage:
    case SuggestionContextMode::notesDocs:
    case SuggestionContextMode::aiPrompt:
    case SuggestionContextMode::supportReply:
    case SuggestionContextMode::marketingSocial: return true;
    default: return false;
    }
}

}  // namespace

LlamaRuntimeCore::RankedTokens LlamaRuntimeCore::rankedAutocompleteTokens(
    std::span<const float> logits, const MmapAutocompleteProfile& profile, const LocalGenerationBranch& branch,
    SuggestionContextMode contextMode, const LlamaGenerationOptions& options, int64_t n)
{
    const float temperature = std::max(static_cast<float>(options.sampling.temperature), minimumRankingTemperature);
    const CompletionMode mode = completionMode(contextMode);
    const bool prefixPending = !branch.remainingPrefix.empty();
    TokenProfileFlags dropped = TokenProfileFlags::special | TokenProfileFlags::excluded | TokenProfileFlags::emoji |
                                TokenProfileFlags::chatMarker;
    if (dropsLineBreaks(contextMode)) {
        dropped = dropped | TokenProfileFlags::newline;
    }

    const std::vector<AutocompleteLogitCandidate> candidates =
        prefixPending ? allLogitCandidates(logits)
                      : topLogitCandidates(logits, std::max<int64_t>(4 * options.sampling.topK, minimumCandidateCount));
    RankedTokens result;
    std::optional<float> greedyLogit;
    for (const AutocompleteLogitCandidate& candidate : candidates) {
        if (!greedyLogit || candidate.logit > *greedyLogit) {
            greedyLogit = candidate.logit;
            result.greedyToken = candidate.tokenIndex;
        }
    }

    std::vector<RankedAutocompleteToken> kept;
    for (const auto& [token, logit] : candidates) {
        if (token < 0 || token >= profile.vocabularySize()) {
            continue;
        }
        const std::optional<TokenProfileRecordRaw> record = profile.rawRecord(token);
        if (!record || TokenProfileFlags(record->flags).containsAny(dropped)) {
            continue;
        }
        if (prefixPending && !profile.matchesRemainingPrefix(token, branch.remainingPrefix)) {
            continue;
        }
        if (repeatsNGram(token, branch.tokenIDs, options.sampling.noRepeatNGramSize)) {
            continue;
        }
        const float bias = profile.bias(token, mode, false);
        const float adjusted = (logit + bias) / temperature;
        if (!std::isfinite(bias) || !std::isfinite(adjusted)) {
            continue;
        }
        kept.push_back({token, profile.tokenBytes(token), adjusted});
    }
    std::ranges::sort(kept, [](const RankedAutocompleteToken& a, const RankedAutocompleteToken& b) {
        return a.logProbability > b.logProbability || (a.logProbability == b.logProbability && a.tokenID < b.tokenID);
    });
    if (!prefixPending && options.sampling.topK >= 1) {
        kept.resize(std::min(kept.size(), static_cast<size_t>(std::max<int64_t>(n, options.sampling.topK))));
    }
    if (kept.empty()) {
        return result;
    }

    const float highest = kept.front().logProbability;
    double sum = 0;
    for (const RankedAutocompleteToken& token : kept) {
        sum += std::exp(static_cast<double>(token.logProbability - highest));
    }
    if (!(sum > 0)) {
        return result;
    }
    const size_t wanted = n < 2 ? 1 : static_cast<size_t>(n);
    for (RankedAutocompleteToken& token : kept) {
        const double probability = std::exp(static_cast<double>(token.logProbability - highest)) / sum;
        if (!prefixPending && options.sampling.minP > 0 && probability < options.sampling.minP) {
            continue;
        }
        const double floored = std::max(probability, static_cast<double>(std::numeric_limits<float>::min()));
        token.logProbability = static_cast<float>(std::log(floored));
        result.tokens.push_back(std::move(token));
        if (result.tokens.size() >= wanted) {
            break;
        }
    }
    return result;
}

}  // namespace quillora
