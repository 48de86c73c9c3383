#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Geometry.h"

#include <limits>
#include <vector>

namespace quillora {

// The suggestion without the typed text it begins with and the whitespace after it (line
// breaks included), so that generated text that repeats what was typed becomes the visible
// continuation; the suggestion unchanged when it does not begin with the typed text. Both
// tests work on characters under canonical equivalence. An empty typed text removes only
// the leading whitespace.
std::string strippingTypedPrefix(std::string_view suggestion, std::string_view typed);

// True when the candidate repeats the typed prefix (the bytes, read as UTF-8) in full, then
// whitespace, then a word that opens with a capital letter, while a word is being typed
// before the caret: the candidate would end the partial word as it stands and begin a new
// sentence-like word instead of completing it. False when the bytes do not decode or are
// empty.
bool continuesWithCapitalizedWord(std::string_view candidate, std::string_view precedingText,
                                  std::span<const uint8_t> typedPrefixBytes);

// The caret moved to the leading edge of its field: the field's left edge, or its right edge
// for right-to-left text, at the caret's height (no taller than the field; the field's height
// for a caret without height) and at the caret's y kept inside the field so that it fits below
// the top. The caret unchanged without a field frame or with an empty one.
foundation::Rect caretRectAtFieldLeadingEdge(const std::optional<foundation::Rect>& fieldFrame, bool rightToLeft,
                                             const foundation::Rect& caret);

// The pieces of the text between the characters that are neither letters nor numbers, cut
// from the start at most maxSplits times (the rest then stays one piece, separators included);
// empty pieces are dropped when asked, and a dropped piece makes no cut.
std::vector<std::string> splitIntoAlphanumericTokens(std::string_view text,
                                                     std::size_t maxSplits = std::numeric_limits<std::size_t>::max(),
                                                     bool omittingEmpty = true);

}  // namespace quillora
