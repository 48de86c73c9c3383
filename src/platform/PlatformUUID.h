#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillora::platform {

// The identifier of this machine that machine-bound keys are derived from: on Linux the
// systemd machine identifier, 32 lower-case hexadecimal digits, as stored in the file.
// None when the file cannot be read or does not hold such an identifier (a missing, empty
// or "uninitialized" file, as in some containers and freshly made images).
std::optional<std::string> platformUUIDString(const std::filesystem::path& machineIdFile = "/etc/machine-id");

}  // namespace quillora::platform
