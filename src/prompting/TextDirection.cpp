#include "prompting/TextDirection.h"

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

}  // namespace quillora
