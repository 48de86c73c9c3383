#include <gtest/gtest.h>

#include <set>

#include "foundation/Regex.h"
#include "profile/ACPFProfileLocation.h"

namespace quillora {
namespace {

TEST(ACPFProfileLocation, ProfileReplacesOnlyTheLastExtensionBesideTheModel)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/models/Qwen3.5-2B-Base.i1-Q4_K_M.gguf", "/models/Qwen3.5-2B-Base.i1-Q4_K_M.quillora-acpf.bin"},
        {"/models/model.tar.gguf", "/models/model.tar.quillora-acpf.bin"},
        {"/models/plain", "/models/plain.quillora-acpf.bin"},
        {"relative/dir/m.gguf", "relative/dir/m.quillora-acpf.bin"},
    };
    for (const auto& [model, profile] : cases) {
        EXPECT_EQ(ACPFProfileLocation::profileURL(model), std::filesystem::path(profile)) << model;
    }
}

TEST(ACPFProfileLocation, BuildingNameIsHiddenBesideTheProfileAndNewEveryCall)
{
    const std::filesystem::path profile = "/models/a.quillora-acpf.bin";
    const foundation::Regex shape(
        R"(^\.a\.quillora-acpf\.bin\.building-[0-9]+-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$)");
    std::set<std::filesystem::path> names;
    for (int i = 0; i < 20; ++i) {
        const std::filesystem::path building = ACPFProfileLocation::buildingURL(profile);
        EXPECT_EQ(building.parent_path(), profile.parent_path());
        EXPECT_TRUE(shape.firstMatch(building.filename().string()).has_value()) << building;
        names.insert(building);
    }
    EXPECT_EQ(names.size(), 20u);
}

}  // namespace
}  // namespace quillora
