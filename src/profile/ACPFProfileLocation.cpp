#include "profile/ACPFProfileLocation.h"

#include "foundation/Uuid.h"

namespace quillora::ACPFProfileLocation {

std::filesystem::path profileURL(const std::filesystem::path& modelURL)
{
    return modelURL.parent_path() / (modelURL.stem().string() + ".quillora-acpf.bin");
}

std::filesystem::path buildingURL(const std::filesystem::path& profileURL)
{
    return profileURL.parent_path() /
           ("." + profileURL.filename().string() + ".building-" + foundation::Uuid::random().uuidString());
}

}  // namespace quillora::ACPFProfileLocation
