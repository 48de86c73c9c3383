#include "platform/PlatformUUID.h"

#include <gtest/gtest.h>

#include "foundation/Files.h"
#include "support/TestModelBuilder.h"

namespace quillora::platform {
namespace {

TEST(PlatformUUIDTest, ReadsTheMachineIdentifierOrNothing)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"3d1219c7c4c5404aaa1f6d2a48adfda4\n", "3d1219c7c4c5404aaa1f6d2a48adfda4"},
        {"3d1219c7c4c5404aaa1f6d2a48adfda4", "3d1219c7c4c5404aaa1f6d2a48adfda4"},
        {"", std::nullopt},
        {"uninitialized\n", std::nullopt},
        {"00000000000000000000000000000000\n", std::nullopt},
        {"3d1219c7c4c5404aaa1f6d2a48adfda\n", std::nullopt},  // 31 digits
        {"3D1219C7C4C5404AAA1F6D2A48ADFDA4\n", std::nullopt},  // not the file's form
        {"3d1219c7-c4c5-404a-aa1f-6d2a48adfda4\n", std::nullopt},
    };
    testing::TemporaryDirectory folder;
    for (const auto& [contents, expected] : cases) {
        foundation::files::writeFileAtomically(folder / "machine-id", foundation::asBytes(contents));
        EXPECT_EQ(platformUUIDString(folder / "machine-id"), expected) << contents;
    }
    EXPECT_EQ(platformUUIDString(folder / "missing"), std::nullopt);
}

}  // namespace
}  // namespace quillora::platform
