#pragma once

#include <string_view>

namespace quillora {

// True when the text contains one of the end-of-turn markers that chat-tuned models write
// when they consider their answer finished: "<|im_end|>", "<|endoftext|>",
// "<|end_of_text|>", "<|end|>", "<end_of_turn>" or "<|eot_id|>" (exact, case-sensitive).
bool containsEndOfTurnMarker(std::string_view text);

// True when the text ends in a capitalised word in the middle of a sentence, as in
// "He said, Anna". The last word is what follows the last whitespace character (line breaks
// included); it must have at least 2 characters, all letters, begin with an upper-case one
// and not be all upper-case (acronyms are not names). Before it, past any whitespace, there
// must be a character other than ".", "!" and "?". False for a text ending in whitespace and
// for a word that opens the text.
bool endsWithMidSentenceCapitalizedWord(std::string_view text);

// Whether one character (a grapheme cluster) is an upper-case letter: a letter by the
// Alphabetic property of its first scalar that equals its upper-cased form and differs from
// its lower-cased form. Letters without case are not upper-case.
bool isUppercaseLetterCharacter(std::string_view character);

}  // namespace quillora
