#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/FocusedInputContext.h"

namespace quillora {

// The text before the caret cut in front of the word being typed.
struct TrailingWordSplit {
    // The text before the whitespace character in front of the word.
    std::string head;
    // That whitespace character followed by the word.
    std::string tail;
    std::string word;

    bool operator==(const TrailingWordSplit&) const = default;
};

// The word being typed at the end of the field's text: none unless nothing follows the caret
// and the text before it ends in a letter or number. The word runs back to the nearest
// whitespace character (line breaks included); none when there is none or when only
// whitespace stands before it.
std::optional<TrailingWordSplit> splitTrailingWord(const FocusedInputContext& context);

// True when a character of the text is a number (general category N, so "½" counts).
bool containsNumericCharacter(std::string_view text);

}  // namespace quillora
