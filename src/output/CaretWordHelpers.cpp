#include "output/CaretWordHelpers.h"

#include "foundation/Text.h"
#include "output/CurrentWordTypoGuard.h"
#include "prompting/PromptTextHelpers.h"

#include <algorithm>

namespace quillora {

namespace text = foundation::text;

std::string strippingTypedPrefix(std::string_view suggestion, std::string_view typed)
{
    if (!text::hasPrefix(suggestion, typed)) {
        return std::string(suggestion);
    }
    const std::string rest = text::dropFirst(suggestion, text::characterCount(typed));
    std::size_t start = 0;
    for (const std::string_view character : text::characters(rest)) {
        if (!text::isWhitespaceCharacter(character)) {
            break;
        }
        start += character.size();
    }
    return rest.substr(start);
}

bool continuesWithCapitalizedWord(std::string_view candidate, std::string_view precedingText,
                                  std::span<const uint8_t> typedPrefixBytes)
{
    const std::optional<std::string> typed = text::decodeUtf8(typedPrefixBytes);
    if (!typed || typed->empty() || !text::hasPrefix(candidate, *typed) ||
        CurrentWordTypoGuard::currentWord(precedingText).empty()) {
        return false;
    }
    const std::string rest = text::dropFirst(candidate, text::characterCount(*typed));
    const std::vector<std::string_view> characters = text::characters(rest);
    if (characters.empty() || !text::isWhitespaceCharacter(characters.front())) {
        return false;
    }
    for (const std::string_view character : characters) {
        if (!text::isWhitespaceCharacter(character)) {
            return isUppercaseLetterCharacter(character);
        }
    }
    return false;
}

foundation::Rect caretRectAtFieldLeadingEdge(const std::optional<foundation::Rect>& fieldFrame, bool rightToLeft,
                                             const foundation::Rect& caret)
{
    if (!fieldFrame || fieldFrame->isEmpty()) {
        return caret;
    }
    const foundation::Rect& field = *fieldFrame;
    const double fieldHeight = field.maxY() - field.minY();
    const double height = caret.height > 0 ? std::min(caret.height, fieldHeight) : fieldHeight;
    const double y = std::min(std::max(field.minY(), field.maxY() - height), std::max(caret.minY(), field.minY()));
    return {.x = rightToLeft ? field.maxX() : field.minX(), .y = y, .width = caret.width, .height = height};
}

std::vector<std::string> splitIntoAlphanumericTokens(std::string_view value, std::size_t maxSplits, bool omittingEmpty)
{
    const auto isSeparator = [](std::string_view character) {
        return !text::isLetterCharacter(character) && !text::isNumericCharacter(character);
    };
    return text::split(value, isSeparator, omittingEmpty, maxSplits);
}

}  // namespace quillora
