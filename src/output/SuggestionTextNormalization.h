#pragma once

#include <string>
#include <string_view>

namespace quillora {

// Suggestion text as it is shown and accepted: every no-break space (U+00A0) becomes a
// blank, CR LF and lone CR become LF, and trailing whitespace (line breaks included) is
// removed. Visible ghost text and accepted chunks are compared in this form; an empty result
// means there is nothing to show or accept.
std::string normalizedSuggestionText(std::string_view text);

}  // namespace quillora
