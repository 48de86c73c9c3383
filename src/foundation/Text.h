#pragma once

// The text rules of the whole program, on ICU. Texts are UTF-8 std::string values; a
// "character" is a user-perceived character (an extended grapheme cluster), equality and
// prefix tests use Unicode canonical equivalence, and lengths are never counted in bytes
// unless a function says so. Results that are positions are byte offsets into the argument.
//
// Every function may be called from any thread.

#include <compare>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"

namespace quillora::foundation::text {

// --- Characters (extended grapheme clusters) ------------------------------------------------

// Byte offsets of every character boundary, 0 and text.size() included (just {0} when empty).
std::vector<size_t> characterBoundaries(std::string_view text);
// The characters of a text, as views into it.
std::vector<std::string_view> characters(std::string_view text);
size_t characterCount(std::string_view text);
// True when byteOffset lies between two characters (0 and text.size() always do).
bool isCharacterBoundary(std::string_view text, size_t byteOffset);

// The first or last n characters, or the text without them; n past the count takes all.
std::string prefix(std::string_view text, size_t n);
std::string suffix(std::string_view text, size_t n);
std::string dropFirst(std::string_view text, size_t n);
std::string dropLast(std::string_view text, size_t n);

// Whether a character (or the first character of a text) is whitespace or a line break,
// judged by its first scalar: White_Space, and isLineBreak respectively.
bool isWhitespaceCharacter(std::string_view character);
bool isNewlineCharacter(std::string_view character);
// Whether a character is a letter (the Alphabetic property of its first scalar) or a number
// (a Numeric_Type of its first scalar: digits, but also other numerals and fractions).
bool isLetterCharacter(std::string_view character);
bool isNumericCharacter(std::string_view character);

// --- Canonical equivalence -----------------------------------------------------------------

std::string toNFC(std::string_view text);
std::string toNFD(std::string_view text);

// Equal under canonical equivalence ("é" precomposed equals "e" + U+0301).
bool canonicallyEqual(std::string_view a, std::string_view b);
// The text starts (ends) with the given characters under canonical equivalence. The match
// must cover whole characters: "e" is not a prefix of "e" + U+0301. An empty prefix or suffix
// always matches.
bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);

// --- Case ----------------------------------------------------------------------------------

// Full case mapping in the root locale ("ß" upper-cases to "SS").
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Title case at ICU word boundaries, root locale: the first letter of each word upper case
// (title case), every other letter lower case ("text-editor" gives "Text-Editor").
std::string capitalized(std::string_view text);

// Locale names are ICU/BCP 47 names such as "en_US" or "tr"; empty means the root locale.
//
// The text as a comparison that ignores case and diacritics sees it ("D\u00F3tt" gives "dott"):
// decomposed, without its nonspacing marks, case-folded (the Turkic i rules for "tr" and
// "az") and composed again.
std::string foldingCaseAndDiacritics(std::string_view text, std::string_view locale = {});
//
// Collation order ignoring case but not diacritics, as sorting lists for people needs.
std::weak_ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                                   std::string_view locale = {});

// The first occurrence, at or after byte offset `from`, of `needle` ignoring case: whole
// characters are compared by full case folding (Turkic dotted and dotless i for "tr" and
// "az") under canonical equivalence, diacritics still count. An empty needle is never found.
std::optional<ByteRange> findCaseInsensitive(std::string_view text, std::string_view needle,
                                             std::string_view locale = {}, size_t from = 0);
bool containsCaseInsensitive(std::string_view text, std::string_view needle, std::string_view locale = {});

// --- Words ---------------------------------------------------------------------------------

// A piece of text between two word boundaries. isWord is true for words (letters, numbers,
// kana, ideographs, Thai ...) and false for spaces, punctuation and symbols between them.
struct WordSegment {
    ByteRange range;
    bool isWord = false;

    bool operator==(const WordSegment&) const = default;
};

// ICU word segmentation, with its dictionaries for Chinese, Japanese, Thai, Lao, Khmer and
// Burmese. The segments cover the whole text, in order.
std::vector<WordSegment> wordSegments(std::string_view text, std::string_view locale = {});
// The text of the segments that are words.
std::vector<std::string> words(std::string_view text, std::string_view locale = {});

// --- Trimming and splitting ----------------------------------------------------------------

using ScalarPredicate = std::function<bool(char32_t)>;
using CharacterPredicate = std::function<bool(std::string_view character)>;

// A predicate true for the listed scalars.
ScalarPredicate scalarSet(std::u32string_view scalars);

// Remove scalars in the set from both ends, the start or the end.
std::string trim(std::string_view text, const ScalarPredicate& set = isWhitespaceOrNewline);
std::string trimStart(std::string_view text, const ScalarPredicate& set = isWhitespaceOrNewline);
std::string trimEnd(std::string_view text, const ScalarPredicate& set = isWhitespaceOrNewline);

// Split at every character for which isSeparator holds; separators are dropped.
std::vector<std::string> split(std::string_view text, const CharacterPredicate& isSeparator, bool omittingEmpty);
// The same with at most maxSplits cuts, made from the start (an omitted empty piece makes no
// cut); the rest after the last cut is one piece, separators included. No cut at all gives the
// whole text as one piece (none when it is empty and empty pieces are omitted).
std::vector<std::string> split(std::string_view text, const CharacterPredicate& isSeparator, bool omittingEmpty,
                               size_t maxSplits);
// Split at whitespace and line-break characters (White_Space: spaces, tabs, line feed,
// vertical tab, form feed, carriage return, next line, line and paragraph separators).
std::vector<std::string> splitOnWhitespaceAndNewlines(std::string_view text,
                                                      size_t maxSplits = std::numeric_limits<size_t>::max(),
                                                      bool omittingEmpty = true);
// Split at line breaks (a carriage return followed by a line feed is one break).
std::vector<std::string> splitLines(std::string_view text, bool omittingEmpty = false);

}  // namespace quillora::foundation::text
