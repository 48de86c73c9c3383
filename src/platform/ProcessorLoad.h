#pragma once

#include <cstdint>
#include <optional>

namespace quillora::platform {

// How many of the processors this process may run on have nothing else to run at this moment:
// those it may use, less the threads of the whole machine that are ready to run now (the
// kernel's count), the calling thread not counted. None where the system does not tell.
// Unlike the facts of HardwareInfo it changes from moment to moment; any thread may ask.
std::optional<std::int64_t> idleProcessorCount();

// The niceness backgroundPriority() gives a thread: the applications the user types in (0) get
// about ten times its share of a processor they both want.
inline constexpr int backgroundNiceness = 10;
// Lowers the calling thread's priority to backgroundNiceness, which the threads it starts from
// then on inherit: for work that must leave the processors to the user's applications first.
// False where the system refuses.
bool backgroundPriority();

}  // namespace quillora::platform
