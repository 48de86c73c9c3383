#pragma once

#include <cstdint>
#include <optional>

namespace quillora::platform {

// How many of the processors this process may run on have nothing else to run at this moment:
// those it may use, less the threads of the whole machine that are ready to run now (the
// kernel's count), the calling thread not counted. None where the system does not tell.
// Unlike the facts of HardwareInfo it changes from moment to moment; any thread may ask.
std::optional<std::int64_t> idleProcessorCount();

}  // namespace quillora::platform
