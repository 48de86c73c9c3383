#pragma once

#include <string_view>

namespace quillora {

// True when the text holds anything outside "abcdefghijklmnopqrstuvwxyz0123456789.-" (so any
// capital, blank, underscore or non-ASCII scalar); false for the empty text. Web domains are
// tested with it after lower-casing.
bool containsNonHostCharacters(std::string_view text);

}  // namespace quillora
