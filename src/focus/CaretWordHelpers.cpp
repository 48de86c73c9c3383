#include "focus/CaretWordHelpers.h"

#include "foundation/Text.h"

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

} // namespace quillora
