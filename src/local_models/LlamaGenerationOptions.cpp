#include "local_models/LlamaGenerationOptions.h"

#include <algorithm>

#include "foundation/Text.h"
#include "prompting/LocalGenerationProfile.h"
#include "text/LanguageHelpers.h"
#include "text/SecretRedaction.h"

namespace quillora {

namespace {

// Extra tokens that let the model finish the word being typed, whose start the prompt leaves
// out: 1 for a tail (whitespace and partial word) of up to 3 characters, 2 for a longer one.
int64_t caretWordAllowance(const SuggestionRequest& request)
{
    const auto split = caretWordSplit(request.context, request.contextMode, request.suffixText);
    if (!split) {
        return 0;
    }
    const auto length = static_cast<int64_t>(foundation::text::characterCount(split->tail));
    return length + 2 < 3 ? 1 : std::min<int64_t>((length + 2) / 3, 2);
}

}  // namespace

LlamaGenerationOptions localGenerationParameters(const SuggestionRequest& request, const LocalGenerationPolicy& policy)
{
    int64_t budget = languageScaledTokenBudget(request.maxPredictionTokens, request.detectedLanguageCode);
    if (request.allowsMultilineSuggestion) {
        budget = std::min<int64_t>(budget * 2, 120);
    }
    std::optional<LlamaFillInMiddleContext> fillInMiddleContext;
    if (policy.profile == LocalGenerationProfile::fillInMiddle) {
        // Both sides become prompt text, so they keep no credential; the field's own texts
        // below are only matched against, never shown to the model.
        fillInMiddleContext = LlamaFillInMiddleContext{
            .prefixText = redactingSecrets(request.prefixText, kPromptCredentialPlaceholder),
            .suffixText = redactingSecrets(request.suffixText, kPromptCredentialPlaceholder),
        };
    }
    return {
        .sampling =
            {
                .maxPredictionTokens = budget + caretWordAllowance(request),
                .temperature = policy.temperature,
                .topK = policy.topK,
                .topP = policy.topP,
                .minP = request.minP,
                .repetitionPenalty = policy.repetitionPenalty,
                .requiredPrefix = policy.requiredPrefix,
                .noRepeatNGramSize = policy.noRepeatNGramSize,
                .constrainedDecodingEnabled = true,
                .fillInMiddleContext = std::move(fillInMiddleContext),
                .contextMode = request.contextMode,
                .seed = request.randomSeed,
            },
        .beforeCursorText = request.context.precedingText,
        .afterCursorText = request.context.trailingText,
        .detectedLanguageCode = request.detectedLanguageCode,
        .personalTerms = request.recognizedPersonalTerms,
        .stopAtArgmaxEOG = true,
        .allowsMultilineOutput = request.allowsMultilineSuggestion,
    };
}

}  // namespace quillora
