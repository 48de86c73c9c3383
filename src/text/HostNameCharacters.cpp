#include "text/HostNameCharacters.h"

#include <algorithm>

namespace quillora {

bool containsNonHostCharacters(std::string_view text)
{
    // Every allowed character is ASCII, so a byte test suffices: any byte of a non-ASCII scalar
    // (or of invalid UTF-8) is outside the set.
    return std::any_of(text.begin(), text.end(), [](char c) {
        return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-');
    });
}

}  // namespace quillora
