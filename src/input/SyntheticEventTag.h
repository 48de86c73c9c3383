#pragma once

#include <cstdint>

namespace quillora {

// Written into the event-source user-data field of every key event the program posts, so
// that its own typing into other applications is never taken for the user's: the inserter
// tags, both key taps compare. ("QLOR" in ASCII.)
inline constexpr std::uint32_t syntheticEventTag = 0x514C4F52;

}  // namespace quillora
