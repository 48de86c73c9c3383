#include "profile/ACPFProfileLocation.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "foundation/Files.h"
#include "foundation/Uuid.h"

namespace quillora::ACPFProfileLocation {

std::filesystem::path profileURL(const std::filesystem::path& modelURL)
{
    return modelURL.parent_path() / (modelURL.stem().string() + ".quillora-acpf.bin");
}

namespace {

std::string buildingPrefix(const std::filesystem::path& profileURL)
{
    return "." + profileURL.filename().string() + ".building-";
}

bool isUuidText(std::string_view text) { return text.size() == 36 && foundation::Uuid::fromString(text); }

bool allOf(std::string_view text, int (*isKind)(int))
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [isKind](char c) { return isKind(static_cast<unsigned char>(c)); });
}

// "<UUID>.tmp-<pid>-<12 hexadecimal digits>": the rest of the name of a building file's
// temporary (see foundation::files::writeFileAtomically).
bool isBuildingTemporaryTag(std::string_view tag)
{
    constexpr std::string_view marker = ".tmp-";
    if (tag.size() < 36 + marker.size() || !isUuidText(tag.substr(0, 36)) || tag.substr(36, marker.size()) != marker) {
        return false;
    }
    const std::string_view rest = tag.substr(36 + marker.size());
    const size_t dash = rest.find('-');
    return dash != std::string_view::npos && allOf(rest.substr(0, dash), isdigit) && rest.size() - dash - 1 == 12 &&
           allOf(rest.substr(dash + 1), isxdigit);
}

}  // namespace

std::filesystem::path buildingURL(const std::filesystem::path& profileURL)
{
    return profileURL.parent_path() /
           foundation::files::temporaryFileName(buildingPrefix(profileURL), foundation::Uuid::random().uuidString());
}

void removeStaleBuildingFiles(const std::filesystem::path& profileURL)
{
    const std::filesystem::path folder = profileURL.parent_path();
    foundation::files::removeStaleTemporaryFiles(folder, buildingPrefix(profileURL), isUuidText);
    // A building file is itself written through a temporary of its own, named after it:
    // "." + building name + ".tmp-" + ...; its process is the builder's.
    foundation::files::removeStaleTemporaryFiles(folder, "." + buildingPrefix(profileURL), isBuildingTemporaryTag);
}

}  // namespace quillora::ACPFProfileLocation
