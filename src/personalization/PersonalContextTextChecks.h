#pragma once

// Line tests that keep personal context and the inline assists out of places where they would
// leak or mislead: comment lines, environment assignments, Markdown link targets and inline
// code. Pure; any thread.

#include <string>
#include <string_view>

namespace quillora {

// The text after its last line break (a carriage return and line feed count once); the whole
// text when it has none, the empty text when it ends with a line break.
std::string lastLine(std::string_view text);

// True when the text, with spaces and tabs trimmed from both ends, begins with a comment
// marker: "//", "///", "#", "*", "/*", "<!--", three double quotes or three single quotes.
bool isCommentLine(std::string_view text);

// True when the trimmed text ends with NAME=value after its start or a blank, the value
// double-quoted, single-quoted or unquoted.
bool endsWithEnvironmentAssignment(std::string_view text);

// True when the text ends inside inline code (an odd number of backticks), a Markdown link
// target ("[text](target") or the text of a Markdown image ("![alt").
bool endsInsideMarkdownLinkOrCode(std::string_view text);

}  // namespace quillora
