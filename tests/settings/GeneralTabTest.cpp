#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/LaunchAtLoginService.h"
#include "platform/sim/InMemoryLoginItems.h"
#include "settings/tabs/GeneralTab.h"

namespace quillora {
namespace {

TEST(LaunchAtLoginRow, SwitchAndStatusLineFollowTheStateAndTheLastError)
{
    struct Case {
        std::string name;
        LaunchAtLoginState state;
        std::optional<std::string> error;
        LaunchAtLoginRow expected;
    };
    const std::string approval(GeneralTab::requiresApprovalMessage);
    const std::vector<Case> cases{
        {"approval",
         LaunchAtLoginState::requiresApproval(),
         std::nullopt,
         {false, true, approval, MenuBarStatusColorRole::orange}},
        {"unavailable with error",
         LaunchAtLoginState::unavailable("reason"),
         "it failed",
         {false, false, "it failed", MenuBarStatusColorRole::red}},
        {"unavailable",
         LaunchAtLoginState::unavailable("reason"),
         std::nullopt,
         {false, false, "reason", MenuBarStatusColorRole::secondary}},
        {"enabled",
         LaunchAtLoginState::enabled(),
         std::nullopt,
         {true, true, std::nullopt, MenuBarStatusColorRole::secondary}},
        {"disabled with error",
         LaunchAtLoginState::disabled(),
         "it failed",
         {false, true, "it failed", MenuBarStatusColorRole::red}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launchAtLoginRow(c.state, c.error), c.expected) << c.name;
    }
}

TEST(LaunchAtLoginRow, FollowsTheServiceOverTheLoginItems)
{
    platform::InMemoryLoginItems items;
    const auto service = LaunchAtLoginService::create(items, "/usr/bin/quillora");
    EXPECT_FALSE(launchAtLoginRow(*service).isOn);

    service->setEnabled(true);
    EXPECT_EQ(launchAtLoginRow(*service), (LaunchAtLoginRow{true, true, std::nullopt}));

    items.failNextSwitch("denied");
    service->setEnabled(false);
    const auto row = launchAtLoginRow(*service);
    EXPECT_TRUE(row.isOn);
    EXPECT_EQ(row.messageColor, MenuBarStatusColorRole::red);
    EXPECT_TRUE(row.message.has_value());
}

TEST(GeneralTab, UninstallNoteIsExact)
{
    EXPECT_EQ(GeneralTab::uninstallNote,
              "Drag Quillora.app from Applications to the Trash. To remove leftover data, also delete "
              "~/Library/Application Support/Quillora. Privacy permissions can only be revoked in System Settings "
              "\xE2\x86\x92 Privacy & Security.");
}

}  // namespace
}  // namespace quillora
