#pragma once

// Text tests of local generation: how much of a byte run is whole UTF-8, whether a
// generated text has just finished a sentence, how far a continuation repeats the text after
// the caret, and the first word of a text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Bytes.h"

namespace quillora {

enum class Utf8PrefixStatus {
    // Every byte belongs to a whole character (no bytes are complete too).
    complete,
    // Whole characters up to a final character that is cut short.
    incomplete,
    // A byte that no character can start or continue.
    invalid,
};

struct Utf8PrefixLength {
    // complete: the whole count; incomplete: where the cut-short character starts; invalid: 0.
    size_t length = 0;
    Utf8PrefixStatus status = Utf8PrefixStatus::complete;

    bool operator==(const Utf8PrefixLength&) const = default;
};

// Judged by lead bytes only: below 0x80 starts one byte, 0xC2-0xDF two, 0xE0-0xEF three,
// 0xF0-0xF4 four; any other lead byte, or a following byte outside 0x80-0xBF, is invalid.
Utf8PrefixLength validUTF8PrefixLength(std::span<const uint8_t> bytes);

// Whether the text ends a sentence, so that a continuation may stop there: a final "?", "!",
// "…" or another script's sentence end (sentenceTerminatorCharacters), past closing quotes,
// brackets and spaces (trailingCloserCharacters); or a final "." that follows neither a
// number (3.), a known abbreviation (e.g., Mr.; sentenceAbbreviations, compared with case and
// diacritics folded) nor a single upper-case letter (an initial).
bool endsWithCompletedSentence(std::string_view text);
// The same scan, read the other way round where the text gives no evidence: an empty text, a
// text of closing characters only, a final character that is neither a sentence end nor ".",
// and a "." with nothing before it all count as a genuine end.
bool isGenuineSentenceEnd(std::string_view text);

// The first word of a text: the letters from its first letter up to the next character that
// is not one, and whether any character follows them.
struct FirstLetterRun {
    std::string word;
    bool followed = false;

    bool operator==(const FirstLetterRun&) const = default;
};

// None when the text holds no letter.
std::optional<FirstLetterRun> firstLetterRun(std::string_view text);

// The character offset at which `needle` first begins in `haystack`; none when it does not.
std::optional<size_t> characterOffsetOf(std::string_view haystack, std::string_view needle);
// How many leading characters of the text keep its folded length (alphanumericScalarCount of
// each character lower-cased) within n; 0 when n is below 1.
size_t characterCountWithinFoldedLength(std::string_view text, int64_t n);
// Whether a candidate only repeats the text after the caret, compared folded: that text
// starts with the candidate (of at least `minimumLength` characters), or the candidate holds
// all of a text after the caret of at least `longLength` characters, or, when the caret sits
// inside a word, a candidate of 6 or more characters lies within that text no further in
// than the end of the word the caret is in.
bool echoesTextAfterCaret(std::string_view candidate, std::string_view beforeCursorText,
                          std::string_view afterCursorText, size_t minimumLength, size_t longLength);

}  // namespace quillora
