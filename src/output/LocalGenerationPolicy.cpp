#include "output/LocalGenerationPolicy.h"

#include <algorithm>
#include <vector>

#include "foundation/Text.h"
#include "prompting/CompletionCompatibilityPolicy.h"

namespace quillora {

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

}  // namespace quillora
