#pragma once

#include <filesystem>

namespace quillora::ACPFProfileLocation {

// The profile file beside a model: the model's file name without its last extension, then
// ".quillora-acpf.bin" ("a.tar.gguf" gives "a.tar.quillora-acpf.bin").
std::filesystem::path profileURL(const std::filesystem::path& modelURL);

// A new hidden name in the profile's folder under which the profile is built before it is
// moved into place: "." + the profile's file name + ".building-" + the builder's process id,
// "-" and a fresh random UUID in upper case. Every call gives a different name.
std::filesystem::path buildingURL(const std::filesystem::path& profileURL);

// Removes what builds of this profile by processes that are gone left behind (a build killed
// before its file was moved into place): their building files and the temporaries of those.
// A build still running elsewhere, and every other file, is left alone.
void removeStaleBuildingFiles(const std::filesystem::path& profileURL);

}  // namespace quillora::ACPFProfileLocation
