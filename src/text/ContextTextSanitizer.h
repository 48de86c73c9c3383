#pragma once

// Cleaning of outside text before it reaches a prompt as side context. Both functions
// replace credentials with "redacted credential", terminal escape sequences and unusual
// characters with blanks, collapse blanks within lines, drop empty lines and can cut the
// result to a number of characters (user-perceived characters). Pure; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// Ordinary context text (clipboard, personalization and profile texts, condensed screen
// context, history samples): only letters, marks, numbers, whitespace, "@" and "." survive.
std::string sanitizedContextText(std::string_view text, std::optional<size_t> maximumLength = std::nullopt);

// Raw recognised screen text: noisy lines and serial-number-like lines go first, then the
// text is cleaned as above (keeping "@._-/:#()[]" as well), short and numeric tokens are
// dropped with lines that lose most of theirs, and lines naming certain topics come first.
std::string sanitizedScreenText(std::string_view text, std::optional<size_t> maximumLength = std::nullopt);

}  // namespace quillora
