#include "prompting/LocalGenerationProfile.h"

#include "foundation/Text.h"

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

}  // namespace quillora
