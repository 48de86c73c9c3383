#pragma once

#include <filesystem>
#include <string>

namespace quillora::platform {

// The operating system's human-readable version: the PRETTY_NAME of the first os-release file
// under `root` (etc/os-release, else usr/lib/os-release), such as "Debian GNU/Linux 12
// (bookworm)"; without one, "Linux" and the kernel release ("Linux 6.1.0-18-amd64").
std::string operatingSystemVersionString(const std::filesystem::path& root = "/");

}  // namespace quillora::platform
