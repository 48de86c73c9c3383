#pragma once

// Whether the text before the caret wants a suggestion at all. The gate refuses text that is
// being typed as something other than prose to continue: a web address, a URL scheme, an
// e-mail address, a path, a secret or a card number, a shell command, a clock time, an open
// code fence or Markdown construct; it accepts an emoji shortcode being typed and a member
// access in code, and completes after a sentence end only once a blank follows it. Pure; any
// thread.

#include <string>
#include <string_view>

namespace quillora {

bool isEligibleForSuggestion(std::string_view textBeforeCaret);

// For text the gate refused: true when it ends in a run of ".", "!" and "?" (after trimming
// whitespace and newlines) and the text without that run would be eligible.
bool qualifiesAfterTrailingTerminator(std::string_view textBeforeCaret);

// The Unicode scalars of the text that are letters, marks or numbers, in order.
std::string alphanumericsOnly(std::string_view text);

}  // namespace quillora
