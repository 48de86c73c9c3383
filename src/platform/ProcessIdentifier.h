#pragma once

#include <cstdint>

namespace quillora::platform {

// The identifier of a running process, as the system gives it (a pid).
using ProcessIdentifier = std::int32_t;

}  // namespace quillora::platform
