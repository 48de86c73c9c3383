#pragma once

// Text rules that both the local decoder and the output checks apply to a continuation:
// script classes, alphanumeric folding and counting, the two tests that a continuation would
// not read well at the caret, and the character sets they and the sentence-end tests share.
// Pure; any thread; none fails. "Alphanumeric" is a property of one scalar (letters, marks and
// numbers); letters, numbers and whitespace are judged per character.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "core/SuggestionContextMode.h"

namespace quillora {

// The script family of one scalar, as far as telling a Latin continuation from CJK text needs.
enum class ScriptClass {
    latin,
    // Han ideographs, kana and Hangul syllables.
    cjk,
    // Digits, Greek, Cyrillic, Arabic and every other letter, mark or number.
    otherAlphanumeric,
    notAlphanumeric,
};

ScriptClass scriptClass(char32_t scalar);

// Single characters in their composed form (NFC), so that a look-up of a character's composed
// form compares under canonical equivalence. Each set is built once, on first use from any
// thread, and read-only afterwards.
using LocalGenerationCharacterSet = std::set<std::string, std::less<>>;

// ". , ! ? ; : -": a run of four of one of them is a degenerate continuation.
const LocalGenerationCharacterSet& repeatablePunctuationCharacters();
// The punctuation a word may run directly into: the repeatable marks, quotation marks and
// apostrophes, closing brackets, dashes, the ellipsis, "/" and "%".
const LocalGenerationCharacterSet& boundaryPunctuationCharacters();
// What may follow the end of a sentence: spaces, line feed, tab, closing quotation marks and
// brackets (full-width and CJK corner brackets too).
const LocalGenerationCharacterSet& trailingCloserCharacters();
// The characters that end a sentence in any script, the ASCII full stop aside (its own rules
// decide). U+037E, the Greek question mark, composes to ";", so the semicolon is one of them.
const LocalGenerationCharacterSet& sentenceTerminatorCharacters();
// The abbreviations after which a full stop ends no sentence ("mr", "e.g", "z.b", "dott" ...),
// case and diacritics folded; 81 entries.
const std::set<std::string, std::less<>>& sentenceAbbreviations();

// Whether the character (one grapheme) is in the set.
bool containsCharacter(const LocalGenerationCharacterSet& set, std::string_view character);

// The text lower-cased, then only its letters, marks and numbers, in order.
std::string lowercasedAlphanumericFold(std::string_view text);

// The scalars the text begins with, up to the first one that is not a letter, mark or number.
std::string leadingAlphanumericRun(std::string_view text);

// `startCount` plus the number of letters, marks and numbers among the text's scalars.
size_t alphanumericScalarCount(size_t startCount, std::string_view text);

// True when the text before the caret ends (not in whitespace) in CJK ideographs, kana or
// Hangul and the text opens with a Latin letter, punctuation and symbols aside. Off in the
// modes where mixing scripts is expected (code, terminals, AI prompts, code switching).
bool startsLatinAfterCJKText(std::string_view text, std::string_view precedingText, SuggestionContextMode contextMode);

// True when inserting the text would glue a word to what follows it: the text holds a run of
// four equal characters from ". , ! ? ; : -", or the caret stands after a word and the text
// opens with a word fragment (letters, apostrophes, hyphens) directly followed by a character
// that cannot follow a word, such as "@", "_" or "=". Off in the code and terminal modes.
bool joinsWordAcrossApostropheOrHyphen(std::string_view text, std::string_view precedingText,
                                       SuggestionContextMode contextMode);

}  // namespace quillora
