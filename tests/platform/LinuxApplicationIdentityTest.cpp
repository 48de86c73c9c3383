#include "platform/linux/LinuxApplicationIdentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace quillora::platform {
namespace {

LinuxProcessFacts cgroupFacts(const std::string& unit)
{
    LinuxProcessFacts facts;
    facts.cgroup = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/" + unit + "\n";
    return facts;
}

LinuxProcessFacts wmClassFacts(const std::string& instance, const std::string& className)
{
    LinuxProcessFacts facts;
    facts.wmClassInstance = instance;
    facts.wmClassName = className;
    return facts;
}

TEST(LinuxApplicationIdentityTest, DerivesTheIdentifierFromTheFirstSourceThatAnswers)
{
    LinuxProcessFacts launched;
    launched.launchedDesktopFile = "/usr/share/applications/code.desktop";
    LinuxProcessFacts launchedOverWindow = wmClassFacts("google-chrome", "Google-chrome");
    launchedOverWindow.launchedDesktopFile = "/usr/share/applications/firefox-esr.desktop";
    LinuxProcessFacts flatpak;
    flatpak.flatpakApplication = "com.slack.Slack";
    LinuxProcessFacts gtk = wmClassFacts("quillora-test-field-gtk", "Quillora-test-field-gtk");
    gtk.gtkApplicationId = "org.gnome.Console";
    LinuxProcessFacts kde;
    kde.kdeDesktopFile = "org.kde.konsole";
    LinuxProcessFacts matchedDesktopFile = wmClassFacts("Navigator", "firefox");
    matchedDesktopFile.wmClassDesktopFile = "obsidian";
    LinuxProcessFacts escapedScope = cgroupFacts("app-gnome-my\\x2dtool-99.scope");
    LinuxProcessFacts ownProcess = wmClassFacts("google-chrome", "Google-chrome");
    ownProcess.isThisProcess = true;

    const struct {
        const char* name;
        LinuxProcessFacts facts;
        std::optional<std::string> expected;
    } cases[] = {
        {"this program", ownProcess, "dev.quillora.app.test"},
        {"terminal scope", cgroupFacts("app-org.gnome.Terminal-1234.scope"), "com.apple.Terminal"},
        {"launcher's scope", cgroupFacts("app-gnome-org.gnome.Terminal-1234.scope"), "com.apple.Terminal"},
        {"flatpak scope", cgroupFacts("app-flatpak-org.mozilla.firefox-5.scope"), "org.mozilla.firefox"},
        {"service", cgroupFacts("app-gnome-com.slack.Slack@4b2c.service"), "com.tinyspeck.slackmacgap"},
        {"snap", cgroupFacts("snap.firefox.firefox-8d0e.scope"), "org.mozilla.firefox"},
        {"escaped dash", escapedScope, "my-tool"},
        {"session scope is no application", cgroupFacts("session-2.scope"), std::nullopt},
        {"launched desktop file", launched, "com.microsoft.VSCode"},
        {"launch over window class", launchedOverWindow, "org.mozilla.firefox"},
        {"settings scope", cgroupFacts("app-org.gnome.Settings-77.scope"), "com.apple.systempreferences"},
        {"flatpak info", flatpak, "com.tinyspeck.slackmacgap"},
        {"gtk application id", gtk, "com.apple.Terminal"},
        {"kde desktop file", kde, "com.apple.Terminal"},
        {"desktop file of the window class", matchedDesktopFile, "md.obsidian"},
        {"settings class", wmClassFacts("gnome-control-center", "Gnome-control-center"), "com.apple.systempreferences"},
        {"chrome class", wmClassFacts("google-chrome", "Google-chrome"), "com.google.Chrome"},
        {"password manager class", wmClassFacts("keepassxc", "KeePassXC"), "com.bitwarden.desktop"},
        {"unknown class", wmClassFacts("quillora-test-field-gtk", "Quillora-test-field-gtk"),
         "quillora-test-field-gtk"},
        {"class unlike its instance", wmClassFacts("Navigator", "firefox"), "org.mozilla.firefox"},
        {"no source", LinuxProcessFacts{}, std::nullopt},
    };
    const LinuxApplicationIdentity identity("dev.quillora.app.test");
    for (const auto& testCase : cases) {
        EXPECT_EQ(identity.bundleIdentifier(testCase.facts), testCase.expected) << testCase.name;
    }
}

TEST(LinuxApplicationIdentityTest, GivesEveryLinuxIdentifierOfAnIdentifier)
{
    const auto contains = [](const std::vector<std::string>& list, const std::string& item) {
        return std::ranges::find(list, item) != list.end();
    };
    const auto firefox = LinuxApplicationIdentity::linuxIdentifiers("org.mozilla.firefox");
    EXPECT_TRUE(contains(firefox, "firefox"));
    EXPECT_TRUE(contains(firefox, "firefox-esr"));
    const auto settings = LinuxApplicationIdentity::linuxIdentifiers("com.apple.systempreferences");
    for (const char* id : {"org.gnome.Settings", "gnome-control-center", "systemsettings", "org.kde.systemsettings"}) {
        EXPECT_TRUE(contains(settings, id)) << id;
    }
    // Every identifier a row gives leads back to that row's identifier.
    for (const std::string& id : LinuxApplicationIdentity::linuxIdentifiers("com.apple.Terminal")) {
        EXPECT_EQ(LinuxApplicationIdentity::mapped(id), "com.apple.Terminal") << id;
    }
    EXPECT_EQ(LinuxApplicationIdentity::linuxIdentifiers("org.gnome.TextEditor"),
              std::vector<std::string>{"org.gnome.TextEditor"});
}

}  // namespace
}  // namespace quillora::platform
