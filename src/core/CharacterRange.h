#pragma once

#include <cstdint>

namespace quillora {

// A selection as the accessibility interface reports it, in UTF-16 code units; a length of 0
// is a plain caret.
struct CharacterRange {
    int64_t location = 0;
    int64_t length = 0;

    bool operator==(const CharacterRange&) const = default;
};

}  // namespace quillora
