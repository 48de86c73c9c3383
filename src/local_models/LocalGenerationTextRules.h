#pragma once

// Text rules that both the local decoder and the output checks apply to a continuation:
// alphanumeric folding and the two tests that a continuation would not read well at the
// caret. Pure; any thread; none fails.

#include <string>
#include <string_view>

#include "core/SuggestionContextMode.h"

namespace quillora {

// The text lower-cased, then only its letters, marks and numbers, in order.
std::string lowercasedAlphanumericFold(std::string_view text);

// The scalars the text begins with, up to the first one that is not a letter, mark or number.
std::string leadingAlphanumericRun(std::string_view text);

// True when the text before the caret ends (not in whitespace) in CJK ideographs, kana or
// Hangul and the text opens with a Latin letter, punctuation and symbols aside. Off in the
// modes where mixing scripts is expected (code, terminals, AI prompts, code switching).
bool startsLatinAfterCJKText(std::string_view text, std::string_view precedingText, SuggestionContextMode contextMode);

// True when inserting the text would glue a word to what follows it: the text holds a run of
// four equal characters from ". , ! ? ; : -", or the caret stands after a word and the text
// opens with a word fragment (letters, apostrophes, hyphens) directly followed by a character
// that cannot follow a word, such as "@" or "*". Off in the code and terminal modes.
bool joinsWordAcrossApostropheOrHyphen(std::string_view text, std::string_view precedingText,
                                       SuggestionContextMode contextMode);

}  // namespace quillora
