#pragma once

// The text checks that keep personal context (learned phrases, dictionary expansions, glossary
// facts) away from places where it would leak or mislead: URLs, addresses, e-mail, shell
// commands, environment assignments, file paths, time stamps, Markdown links and code spans,
// open code fences, secrets, terminals, and code editors outside comments. Every function is
// pure. Characters are user-perceived characters.

#include <string>
#include <string_view>

#include "core/FocusedInputContext.h"

namespace quillora {

// Trims whitespace and newlines at both ends and replaces every whitespace run by one blank.
std::string collapseWhitespace(std::string_view text);

// The text after its last line break (a carriage return and line feed count once): the whole
// text when it has none, the empty text when it ends with one.
std::string lastLine(std::string_view text);

// The line, trimmed of blanks, starts with a comment marker ("//", "#", "*", "/*", "<!--",
// three double quotes or three apostrophes).
bool isCommentLine(std::string_view line);
// Ends with a Unix-like or Windows path token.
bool endsWithFilePath(std::string_view text);
bool endsWithEnvironmentAssignment(std::string_view text);
// Ends with a clock time or an ISO date and time.
bool endsWithTimestamp(std::string_view text);
// Ends with a time stamp, or with one followed by a single further token.
bool endsNearTimestamp(std::string_view text);
// Inside an inline code span (an odd number of backticks), an open link target or an open
// image text.
bool endsInsideMarkdownLinkOrCode(std::string_view text);
// An odd number of lines start a code fence ("```" or "~~~").
bool hasUnclosedCodeFence(std::string_view text);
bool isCodeEditorApplication(std::string_view bundleIdentifier, std::string_view applicationName);
// The line (trimmed of blanks) starts like a shell command.
bool isShellCommandLine(std::string_view line);
// A URL, link scheme or e-mail address being typed at the end of the line.
bool endsInsideAddress(std::string_view line);

// Whether personal context may be used for this field at this caret position.
bool isPersonalContextAllowed(const FocusedInputContext& context);
// The phrase to learn from accepted text (collapsed, cut to 90 characters, punctuation trimmed
// from both ends), or the empty text when there is none.
std::string normalizedLearnedPhrase(std::string_view text);
// True when the text must not be learned (empty, an address, a path, an assignment, a secret,
// a shell command, open Markdown or an open code fence).
bool containsSensitiveToken(std::string_view text);

}  // namespace quillora
