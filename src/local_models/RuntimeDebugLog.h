#pragma once

#include <string_view>

namespace quillora {

// Writes one line of the local runtime's debug output to standard output: only when the
// program was launched with "-quillora-debug", and never under the test harness.
void writeRuntimeDebugLine(std::string_view line);

}  // namespace quillora
