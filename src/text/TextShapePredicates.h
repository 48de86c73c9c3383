#pragma once

// Tests of the shape of a text: a web address, link, e-mail address, path, environment
// assignment, shell command, time stamp, comment line, Markdown link or code span, open code
// fence. The personal-text checks and the inline assists both keep their suggestions away
// from such places and share these tests; each caller composes them into its own rule (which
// line it tests, whether it trims it first). Every function is pure and may be called from
// any thread. "Blanks" are tabs and space separators (whitespace other than line breaks).

#include <string>
#include <string_view>

namespace quillora {

// The text after its last line break (any newline character; a carriage return and line feed
// count once): the whole text when it has none, the empty text when it ends with one.
std::string lastLine(std::string_view text);

// The line, trimmed of blanks, starts with a comment marker ("//", "#", "*", "/*", "<!--",
// three double quotes or three apostrophes).
bool isCommentLine(std::string_view line);
// A web address ("https://", "www."), a link scheme ("mailto:", "ssh:", ...) or an e-mail
// address is being typed at the very end of the text (not trimmed: a blank after it ends it).
bool endsInsideAddress(std::string_view text);
// Ends with a Unix-like or Windows path token (not trimmed).
bool endsWithFilePath(std::string_view text);
// Trimmed of blanks, ends with NAME=value after its start or a blank.
bool endsWithEnvironmentAssignment(std::string_view text);
// Trimmed of blanks, ends with a clock time or an ISO date and time.
bool endsWithTimestamp(std::string_view text);
// Trimmed of blanks, ends with a time stamp, or with one followed by a single further token.
bool endsNearTimestamp(std::string_view text);
// Inside an inline code span (an odd number of backticks), an open link target or an open
// image text.
bool endsInsideMarkdownLinkOrCode(std::string_view text);
// Of the text's lines (split at line feeds), an odd number start, after blanks, with "```" or
// "~~~": a code fence is open at the end.
bool hasUnclosedCodeFence(std::string_view text);
// The line, trimmed of blanks, starts like a shell command: an optional prompt character,
// environment assignments and a well-known command word.
bool isShellCommandLine(std::string_view line);

// Tests of the line before the caret, each trimmed of blanks (tabs and space separators) first;
// composed of the shape tests above.
// A web address, a link scheme or an e-mail address being typed at the end.
bool looksLikeURL(std::string_view line);
// A Unix or Windows path being typed at the end (a lone comment marker is not one).
bool looksLikePath(std::string_view line);
// A clock time or an ISO date-time at the end.
bool looksLikeTime(std::string_view line);
// A shell command line: an optional prompt character, environment assignments and a
// well-known command word.
bool looksLikeShellCommand(std::string_view line);

// True when a code fence is open at the end of the text: of its lines (split at line feeds),
// an odd number begin, after blanks, with "```" or "~~~".
bool isInsideCodeFence(std::string_view text);

}  // namespace quillora
