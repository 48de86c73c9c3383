#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppUpdateManager.h"
#include "app/LaunchAtLoginService.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/ApplicationBundle.h"
#include "platform/sim/InMemoryLoginItems.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "platform/sim/ScriptedSoftwareUpdater.h"
#include "platform/sim/SimulatedApplicationObject.h"
#include "settings/tabs/GeneralTab.h"
#include "support/TestFolders.h"

namespace quillora {
namespace {

TEST(SoftwareUpdateRow, CheckForUpdatesIsEnabledExactlyWhenTheUpdaterRunsAndSaysWhyWhenNot)
{
    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    platform::ScriptedSoftwareUpdater updater;
    platform::SimulatedApplicationObject application;
    platform::ScriptedModalAlerts alerts;
    const auto manager = [&](std::optional<std::string> feed) {
        platform::ApplicationBundle bundle;
        if (feed) {
            bundle.infoDictionary.emplace("SUFeedURL", *feed);
        }
        bundle.infoDictionary.emplace("SUPublicEDKey", std::string("uEqSC9mrmsK8ORvICTz6Rnd0gtdF2yCkYKz2/IaeKzI="));
        auto created = AppUpdateManager::create({.updater = updater,
                                                 .application = application,
                                                 .alerts = alerts,
                                                 .bundle = std::move(bundle),
                                                 .output = [](std::string_view) {}});
        created->start();
        return created;
    };
    EXPECT_EQ(softwareUpdateRow(nullptr), SoftwareUpdateRow{});
    const auto configured = manager("https://updates.example.com/appcast.xml");
    EXPECT_EQ(softwareUpdateRow(configured.get()), (SoftwareUpdateRow{true, std::nullopt}));
    const auto withoutFeed = manager(std::nullopt);
    const SoftwareUpdateRow row = softwareUpdateRow(withoutFeed.get());
    EXPECT_FALSE(row.isEnabled);
    EXPECT_EQ(row.note, withoutFeed->unavailableReason());
    ASSERT_TRUE(row.note);
    EXPECT_NE(row.note->find("no update feed"), std::string::npos);
}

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

TEST(GeneralTab, TheUninstallNoteNamesWhatThisBuildLeavesWhereItLies)
{
    const UninstallLocations given{"~/src/quillora/build/release/apps/quillora",
                                   "~/.config/autostart/dev.quillora.app.desktop",
                                   "~/.local/share/Quillora",
                                   "~/.config/Quillora",
                                   "/var/cache/me/Quillora",
                                   "dev.quillora.app.secure-storage.v1"};
    EXPECT_EQ(uninstallNoteText(given),
              "Quit Quillora, then delete the program (~/src/quillora/build/release/apps/quillora) and its autostart "
              "entry (~/.config/autostart/dev.quillora.app.desktop). To remove leftover data, also delete "
              "~/.local/share/Quillora, ~/.config/Quillora and /var/cache/me/Quillora, and its keyring items: "
              "secret-tool clear service dev.quillora.app.secure-storage.v1. Accessibility stays on; turn it off in "
              "the desktop's settings if nothing else needs it.");

    // The places the program uses: the XDG folders (their defaults under the home folder, or the
    // variables), the autostart entry named after the bundle identifier, the keyring service of
    // the credential store.
    struct Case {
        std::vector<std::pair<std::string, std::string>> environment;
        UninstallLocations expected;
    };
    const std::string program = platform::ApplicationBundle::runningProgramPath().value_or("quillora");
    const std::string service = "dev.quillora.app.secure-storage.v1";
    const std::vector<Case> cases{
        {{{"HOME", "/home/someone"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", ""}},
         {program, "~/.config/autostart/dev.quillora.app.desktop", "~/.local/share/Quillora", "~/.config/Quillora",
          "~/.cache/Quillora", service}},
        {{{"HOME", "/home/someone/"},
          {"XDG_CONFIG_HOME", "/etc/me"},
          {"XDG_DATA_HOME", "/home/someone/data"},
          {"XDG_CACHE_HOME", "relative/is/ignored"}},
         {program, "/etc/me/autostart/dev.quillora.app.desktop", "~/data/Quillora", "/etc/me/Quillora",
          "~/.cache/Quillora", service}},
        // A program under the home folder is written from "~" too.
        {{{"HOME", std::filesystem::path(program).parent_path().string()},
          {"XDG_CONFIG_HOME", "/c"},
          {"XDG_DATA_HOME", "/d"},
          {"XDG_CACHE_HOME", "/e"}},
         {"~/" + std::filesystem::path(program).filename().string(), "/c/autostart/dev.quillora.app.desktop",
          "/d/Quillora", "/c/Quillora", "/e/Quillora", service}},
    };
    for (const Case& test : cases) {
        std::vector<std::unique_ptr<testing::ScopedEnvironmentVariable>> environment;
        for (const auto& [name, value] : test.environment) {
            environment.push_back(std::make_unique<testing::ScopedEnvironmentVariable>(name, value));
        }
        EXPECT_EQ(UninstallLocations::current(), test.expected);
    }
}

}  // namespace
}  // namespace quillora
