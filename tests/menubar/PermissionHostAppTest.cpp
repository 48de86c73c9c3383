#include "menubar/guidance/PermissionHostApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora {
namespace {

TEST(PermissionHostAppTest, NamesTheApplicationFromItsBundle)
{
    struct Case {
        const char* name;
        platform::ApplicationBundle bundle;
        std::string displayName;
    };
    const std::string path = "/home/user/Applications/Quillora.AppImage";
    const std::vector<Case> cases = {
        {"display name wins",
         {.bundlePath = path,
          .infoDictionary = {{"CFBundleDisplayName", std::string("Quillora Beta")},
                             {"CFBundleName", std::string("Q")}}},
         "Quillora Beta"},
        {"an empty display name is kept",
         {.bundlePath = path,
          .infoDictionary = {{"CFBundleDisplayName", std::string()}, {"CFBundleName", std::string("Q")}}},
         ""},
        {"a display name that is a number is passed over",
         {.bundlePath = path,
          .infoDictionary = {{"CFBundleDisplayName", std::int64_t{7}}, {"CFBundleName", std::string("Quillora Dev")}}},
         "Quillora Dev"},
        {"neither: the path's last component without its extension", {.bundlePath = path}, "Quillora"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const PermissionHostApp app = PermissionHostApp::fromBundle(test.bundle);
        EXPECT_EQ(app.displayName, test.displayName);
        EXPECT_EQ(app.bundleURL, "file://" + path);
        EXPECT_EQ(app.icon, (PermissionHostApp::Icon{"WelcomeAppIcon", {48, 48}}));
    }
}

TEST(PermissionHostAppTest, TheMainBundleIsQuilloraAtTheRunningProgram)
{
    const platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
    const PermissionHostApp app = PermissionHostApp::fromBundle(bundle);
    EXPECT_EQ(app.displayName, "Quillora");
    ASSERT_TRUE(bundle.bundlePath);
    EXPECT_EQ(app.bundleURL, "file://" + *bundle.bundlePath);
}

}  // namespace
}  // namespace quillora
