#pragma once

#include <filesystem>

namespace quillora::ACPFProfileLocation {

// The profile file beside a model: the model's file name without its last extension, then
// ".quillora-acpf.bin" ("a.tar.gguf" gives "a.tar.quillora-acpf.bin").
std::filesystem::path profileURL(const std::filesystem::path& modelURL);

// A new hidden name in the profile's folder under which the profile is built before it is
// moved into place: "." + the profile's file name + ".building-" + a fresh random UUID in
// upper case. Every call gives a different name.
std::filesystem::path buildingURL(const std::filesystem::path& profileURL);

}  // namespace quillora::ACPFProfileLocation
