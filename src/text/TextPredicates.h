#pragma once

// Small pure tests over text shared by session advancement, request building, the output
// checks, the inline assists and focus tracking. The contains... tests walk the text's
// Unicode scalars, stop at the first scalar that decides, and are false for an empty text.

#include <string>
#include <string_view>

namespace quillora {

// A–Z or a–z.
bool containsASCIILetter(std::string_view text);
// U+0600–U+06FF, U+0750–U+077F or U+08A0–U+08FF.
bool containsArabicScalar(std::string_view text);
// U+0590–U+05FF.
bool containsHebrewScalar(std::string_view text);
// U+0900–U+097F.
bool containsDevanagariScalar(std::string_view text);
// A letter, mark or number (general categories L, M, N).
bool containsAlphanumeric(std::string_view text);
// Neither alphanumeric nor one of "+", "-", ":" and "_" (what an emoji shortcode body may hold).
bool containsNonTokenCharacter(std::string_view text);
// Anything but ".,!?;:".
bool containsNonPunctuationCharacter(std::string_view text);
// A control or format character (Cc, Cf), such as a tab, a line feed or U+200B.
bool containsControlCharacter(std::string_view text);

// The text without its trailing whitespace characters (line breaks included); leading
// whitespace stays.
std::string trimmingTrailingWhitespace(std::string_view text);

}  // namespace quillora
