#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace quillora::foundation {

// Diagnostic output: plain lines on standard output, each starting with its component in
// brackets ("[WorkQueue] ..."). Written only when the program was launched with
// "-quillora-debug", and never under the test harness, whose output stays the tests' own.
bool isDebugLogEnabled();

// Writes `line` and a line break in one piece, so that lines of several threads do not mix.
// Any thread.
void writeDebugLine(std::string_view line);

// How a debug line names an error: its message, or "an unknown error" for a thrown value
// that is not a std::exception.
std::string describeError(const std::exception_ptr& error);

}  // namespace quillora::foundation
