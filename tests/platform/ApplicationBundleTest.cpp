#include "platform/ApplicationBundle.h"

#include "foundation/ProcessInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quillora::platform {
namespace {

// The build's configured values arrive as definitions of this test program, so a build
// configured with other values expects those.
TEST(ApplicationBundleTest, TheMainBundleCarriesTheConfiguredIdentityAndEntries)
{
    const ApplicationBundle bundle = ApplicationBundle::main();
    EXPECT_EQ(bundle.bundleIdentifier, QUILLORA_EXPECTED_BUNDLE_IDENTIFIER);
    EXPECT_EQ(bundle.name(), "Quillora");
    EXPECT_EQ(bundle.string("CFBundleName"), "Quillora");
    EXPECT_EQ(bundle.string("CFBundleDisplayName"), "Quillora");
    EXPECT_EQ(bundle.string("CFBundleShortVersionString"), QUILLORA_EXPECTED_VERSION);
    EXPECT_EQ(bundle.string("CFBundleVersion"), QUILLORA_EXPECTED_BUILD_NUMBER);
    EXPECT_EQ(bundle.string("SUFeedURL"), QUILLORA_EXPECTED_FEED_URL);
    EXPECT_EQ(bundle.string("SUPublicEDKey"), QUILLORA_EXPECTED_PUBLIC_ED_KEY);
    EXPECT_EQ(bundle.string(ApplicationBundle::releaseNotesBaseURLKey), QUILLORA_EXPECTED_RELEASE_NOTES_BASE_URL);
}

TEST(ApplicationBundleTest, ThePathIsTheMountedImageElseTheRunningExecutable)
{
    {
        const foundation::ProcessInfo::Override image(
            foundation::ProcessInfo({{"APPIMAGE", "/opt/Quillora.AppImage"}}, {}));
        EXPECT_EQ(ApplicationBundle::main().bundlePath, "/opt/Quillora.AppImage");
    }
    const foundation::ProcessInfo::Override plain(foundation::ProcessInfo({{"APPIMAGE", ""}}, {}));
    EXPECT_EQ(ApplicationBundle::runningProgramPath(), std::filesystem::canonical("/proc/self/exe").string());
}

TEST(ApplicationBundleTest, EntriesKeepTheirTypes)
{
    const ApplicationBundle bundle{.infoDictionary = {{"SUFeedURL", std::int64_t{3}}, {"Flag", true}, {"Text", "x"}}};
    ASSERT_NE(bundle.object("SUFeedURL"), nullptr);
    EXPECT_EQ(*bundle.object("SUFeedURL"), BundleInfoValue(std::int64_t{3}));
    EXPECT_EQ(bundle.string("SUFeedURL"), std::nullopt);
    EXPECT_EQ(bundle.string("Flag"), std::nullopt);
    EXPECT_EQ(bundle.string("Text"), "x");
    EXPECT_EQ(bundle.object("Missing"), nullptr);
}

}  // namespace
}  // namespace quillora::platform
