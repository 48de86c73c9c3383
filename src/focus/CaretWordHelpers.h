#pragma once

#include <string>
#include <string_view>

namespace quillora {

// The suggestion without the typed text it begins with and the whitespace after it (line
// breaks included), so that generated text that repeats what was typed becomes the visible
// continuation; the suggestion unchanged when it does not begin with the typed text. Both
// tests work on characters under canonical equivalence. An empty typed text removes only
// the leading whitespace.
std::string strippingTypedPrefix(std::string_view suggestion, std::string_view typed);

} // namespace quillora
