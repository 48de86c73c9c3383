// Sanitizes arbitrary bytes as context and screen text and checks what may reach a prompt:
// valid UTF-8, only the allowed characters, no blank runs or empty lines, no card number,
// and the length limit kept.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/Text.h"
#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"
#include "text/ContextTextSanitizer.h"
#include "text/SecretRedaction.h"

namespace {

namespace text = quillora::foundation::text;

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

bool isContextCharacter(char32_t scalar)
{
    return text::isAlphanumeric(scalar) || text::isWhitespaceOrNewline(scalar) || scalar == U'@' || scalar == U'.';
}

bool isScreenCharacter(char32_t scalar)
{
    return isContextCharacter(scalar) || std::u32string_view(U"_-/:#()[]").find(scalar) != std::u32string_view::npos;
}

void checkCleaned(const std::string& cleaned, bool (*isAllowed)(char32_t))
{
    require(text::isValidUtf8(cleaned));
    bool previousWasWhitespace = true;  // nothing may start with whitespace
    for (const char32_t scalar : text::scalars(cleaned)) {
        require(isAllowed(scalar));
        // Blanks are single, lines hold something, and only line feeds end lines.
        const bool isWhitespace = text::isWhitespaceOrNewline(scalar);
        require(!(isWhitespace && previousWasWhitespace));
        require(!isWhitespace || scalar == U' ' || scalar == U'\n');
        previousWasWhitespace = isWhitespace;
    }
    require(cleaned.empty() || !previousWasWhitespace);
    require(!quillora::containsLuhnValidCardNumber(cleaned));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkCleaned(quillora::sanitizedContextText(input), isContextCharacter);
    checkCleaned(quillora::sanitizedScreenText(input), isScreenCharacter);

    const size_t limit = size % 23;
    require(text::characterCount(quillora::sanitizedContextText(input, limit)) <= limit);
    require(text::characterCount(quillora::sanitizedScreenText(input, limit)) <= limit);
    return 0;
}
