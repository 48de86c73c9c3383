#include "local_models/LocalGenerationPolicy.h"

#include <algorithm>
#include <vector>

#include "foundation/Text.h"
#include "prompting/CompletionCompatibilityPolicy.h"
#include "text/LanguageHelpers.h"
#include "text/SecretRedaction.h"

namespace quillora {

namespace {

bool isBlank(std::string_view text) { return foundation::text::trim(text).empty(); }

}  // namespace

LocalGenerationProfile localGenerationProfile(SuggestionContextMode contextMode, std::string_view suffixText,
                                              bool allowsMidlineCompletion)
{
    if (allowsMidlineCompletion && !isBlank(suffixText)) {
        return LocalGenerationProfile::fillInMiddle;
    }
    return isCodeLikeContextMode(contextMode) ? LocalGenerationProfile::codeLike
                                              : LocalGenerationProfile::plainContinuation;
}

std::string_view localGenerationInstruction(SuggestionContextMode contextMode, std::string_view suffixText,
                                            bool allowsMidlineCompletion)
{
    switch (localGenerationProfile(contextMode, suffixText, allowsMidlineCompletion)) {
    case LocalGenerationProfile::fillInMiddle:
        return "Fill only the missing bridge before the existing text after the caret.";
    case LocalGenerationProfile::codeLike: return "Preserve syntax, identifiers, indentation, and delimiters.";
    case LocalGenerationProfile::plainContinuation: return "Continue from the caret only.";
    }
    return {};
}

std::optional<TrailingWordSplit> caretWordSplit(const FocusedInputContext& context, SuggestionContextMode contextMode,
                                                std::string_view suffixText)
{
    if (!isBlank(suffixText)) {
        return std::nullopt;
    }
    auto split = splitTrailingWord(context);
    if (!split || containsNumericCharacter(split->word) || isCodeLikeContextMode(contextMode)) {
        return std::nullopt;
    }
    return split;
}

std::optional<std::string> trailingIdentifierToken(std::string_view text)
{
    namespace t = foundation::text;
    const std::vector<std::string_view> characters = t::characters(text);
    const auto isIdentifierCharacter = [](std::string_view character) {
        return t::isLetterCharacter(character) || t::isNumericCharacter(character) || character == "_" ||
               character == "-" || character == "'";
    };
    const auto count = static_cast<size_t>(
        std::find_if_not(characters.rbegin(), characters.rend(), isIdentifierCharacter) - characters.rbegin());
    if (count < 2 || count > 24) {
        return std::nullopt;
    }
    return t::suffix(text, count);
}

std::optional<std::string> localRequiredPrefix(const SuggestionRequest& request)
{
    if (auto split = caretWordSplit(request.context, request.contextMode, request.suffixText)) {
        return std::move(split->tail);
    }
    const std::string& before = request.context.precedingText;
    const std::vector<std::string_view> characters = foundation::text::characters(before);
    if (characters.empty()) {
        return std::nullopt;
    }
    const std::string_view last = characters.back();
    if (foundation::text::isWhitespaceCharacter(last) || last == "(" || last == "[" || last == "{") {
        return std::nullopt;
    }
    return trailingIdentifierToken(before);
}

namespace {

// The sampling of a bridge or of code: at most this warm, this wide and this permissive of
// repetition.
struct SamplingBounds {
    double temperature;
    int64_t topK;
    double topP;
    double repetitionPenalty;
};

void holdWithin(LocalGenerationPolicy& policy, const SamplingBounds& bounds)
{
    policy.noRepeatNGramSize = 3;
    policy.temperature = std::min(policy.temperature, bounds.temperature);
    policy.topK = std::min(policy.topK, bounds.topK);
    policy.topP = std::min(policy.topP, bounds.topP);
    policy.repetitionPenalty = std::max(policy.repetitionPenalty, bounds.repetitionPenalty);
}

}  // namespace

LocalGenerationPolicy localGenerationPolicy(const SuggestionRequest& request)
{
    const bool allowsMidlineCompletion =
        CompletionCompatibilityPolicy::resolve(request.context).allowsMidlineCompletion;
    LocalGenerationPolicy policy{
        .profile = localGenerationProfile(request.contextMode, request.suffixText, allowsMidlineCompletion),
        .noRepeatNGramSize = 2,
        .requiredPrefix = localRequiredPrefix(request),
        .temperature = request.temperature,
        .topK = request.topK,
        .topP = request.topP,
        .repetitionPenalty = request.repetitionPenalty,
    };
    switch (policy.profile) {
    case LocalGenerationProfile::plainContinuation: break;
    case LocalGenerationProfile::fillInMiddle: holdWithin(policy, {0.08, 20, 0.75, 1.08}); break;
    case LocalGenerationProfile::codeLike: holdWithin(policy, {0.06, 16, 0.72, 1.1}); break;
    }
    return policy;
}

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
        .beforeCursorText = request.context.precedingText,
        .afterCursorText = request.context.trailingText,
        .detectedLanguageCode = request.detectedLanguageCode,
        .personalTerms = request.recognizedPersonalTerms,
        .stopAtArgmaxEOG = true,
        .allowsMultilineOutput = request.allowsMultilineSuggestion,
    };
}

}  // namespace quillora
