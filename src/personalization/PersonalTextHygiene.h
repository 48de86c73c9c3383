#pragma once

// The text checks that keep personal context (learned phrases, dictionary expansions, glossary
// facts) away from places where it would leak or mislead: URLs, addresses, e-mail, shell
// commands, environment assignments, file paths, time stamps, Markdown links and code spans,
// open code fences (the shape tests of TextShapePredicates.h), secrets, terminals, and code
// editors outside comments. Every function is pure. Characters are user-perceived characters.

#include <string>
#include <string_view>

#include "core/FocusedInputContext.h"
#include "text/TextHygiene.h"

namespace quillora {

// Whether personal context may be used for this field at this caret position.
bool isPersonalContextAllowed(const FocusedInputContext& context);
// The phrase to learn from accepted text (collapsed, cut to 90 characters, punctuation trimmed
// from both ends), or the empty text when there is none.
std::string normalizedLearnedPhrase(std::string_view text);
// True when the text must not be learned (empty, an address, a path, an assignment, a secret,
// a shell command, open Markdown or an open code fence).
bool containsSensitiveToken(std::string_view text);

}  // namespace quillora
