#include "text/TextDirection.h"

#include "foundation/Text.h"
#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"

namespace quillora {

bool startsWithRightToLeftText(std::string_view text)
{
    size_t offset = 0;
    while (const auto decoded = foundation::text::scalarAt(text, offset)) {
        const char32_t scalar = decoded->scalar;
        if (!foundation::text::isWhitespaceOrNewline(scalar)) {
            return (scalar >= 0x0590 && scalar <= 0x08FF) || (scalar >= 0xFB1D && scalar <= 0xFDFF) ||
                   (scalar >= 0xFE70 && scalar <= 0xFEFF);
        }
        offset = decoded->next;
    }
    return false;
}

TextDirection trailingTextDirection(std::string_view value)
{
    const std::u32string scalars = foundation::text::scalars(value);
    for (auto scalar = scalars.rbegin(); scalar != scalars.rend(); ++scalar) {
        const char32_t s = *scalar;
        if (s == 0x200F || (s >= 0x0590 && s <= 0x08FF) || (s >= 0xFB1D && s <= 0xFDFF) ||
            (s >= 0xFE70 && s <= 0xFEFF)) {
            return TextDirection::rightToLeft;
        }
        if ((s >= U'A' && s <= U'Z') || (s >= U'a' && s <= U'z') || (s >= 0x00C0 && s <= 0x024F) ||
            (s >= 0x0370 && s <= 0x04FF) || (s >= 0x4E00 && s <= 0x9FFF) || s == 0x200E) {
            return TextDirection::leftToRight;
        }
    }
    return TextDirection::none;
}

}  // namespace quillora
