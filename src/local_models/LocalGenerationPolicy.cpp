#include "local_models/LocalGenerationPolicy.h"

#include "foundation/Text.h"

#include <vector>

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
    size_t count = 0;
    for (auto character = characters.rbegin(); character != characters.rend(); ++character) {
        const char32_t scalar = t::firstScalar(*character).value_or(U' ');
        if (!t::isLetter(scalar) && !t::isNumber(scalar) && scalar != U'_' && scalar != U'-' && scalar != U'\'') {
            break;
        }
        ++count;
    }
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

LocalGenerationPolicy localGenerationPolicy(const SuggestionRequest& request)
{
    return {.requiredPrefix = localRequiredPrefix(request)};
}

}  // namespace quillora
