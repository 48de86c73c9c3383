#pragma once

#include <string_view>

namespace quillora {

// The direction of the last strong character of a text.
enum class TextDirection {
    leftToRight,
    rightToLeft,
    none,  // no strong character
};

// True when the first scalar that is not whitespace or a newline lies in a right-to-left
// block: U+0590 to U+08FF (Hebrew through Arabic Extended-A), U+FB1D to U+FDFF or U+FE70 to
// U+FEFF (the presentation forms; the byte-order mark U+FEFF counts). False for an empty or
// all-whitespace text. Pure; any thread.
bool startsWithRightToLeftText(std::string_view text);

// The direction of the text at its end, judged by its last strong scalar.
TextDirection trailingTextDirection(std::string_view text);

}  // namespace quillora
