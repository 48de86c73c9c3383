#pragma once

#include <string_view>

namespace quillora {

// Whether a hosted refinement may replace the local suggestion it refines. Both texts are
// compared with their whitespace collapsed. The refinement must say something else than the
// local text (not only in letter case, end punctuation or spacing), must not open like an
// assistant's preamble ("Sure", "Here is", ...), must have at most 18 words and no word twice in
// a row, and may hold the local text only at its start. A refinement that begins with the local
// text may grow to 2.5 times its length (at least 80 characters more); any other must open with
// the same first word, keep at least as many words and at most 6 more (at most 8 in all for
// short texts), and grow to at most 2.2 times the local length (at least 64 characters more).
bool isPlausibleRefinement(std::string_view localText, std::string_view hostedText);

// Han ideographs (U+3400 to U+9FFF and the compatibility ideographs U+F900 to U+FAFF) and
// Hangul syllables (U+AC00 to U+D7AF); kana is not among them.
bool isCJKScalar(char32_t scalar);
// Whether some scalar of the text is one of them.
bool containsCJKScalar(std::string_view text);

}  // namespace quillora
