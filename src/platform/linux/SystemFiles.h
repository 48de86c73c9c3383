#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// Reading the small text files of /sys and /proc, where absence is normal (containers,
// machines without the hardware) and a file may fail to read at any moment.
namespace quillora::platform::systemfiles {

// The file's text without surrounding whitespace; none when it cannot be read.
std::optional<std::string> readText(const std::filesystem::path& path);
// The file's text as a decimal integer; none when it cannot be read or is no integer.
std::optional<std::int64_t> readInteger(const std::filesystem::path& path);

}  // namespace quillora::platform::systemfiles
