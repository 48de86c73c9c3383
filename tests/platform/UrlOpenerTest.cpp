#include "platform/linux/LinuxUrlOpener.h"
#include "platform/sim/RecordingUrlOpener.h"

#include "support/DebugOutputCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillora::platform {
namespace {

using Arguments = std::vector<std::string>;

constexpr const char* accessibilityLink =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
constexpr const char* inputMonitoringLink =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";
constexpr const char* screenRecordingLink =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
constexpr const char* keyboardLink = "x-apple.systempreferences:com.apple.Keyboard-Settings.extension";

// What the opener started or handed on; nothing is ever started for real.
struct Outlets {
    std::vector<Arguments> launched;
    std::vector<std::string> handedToDesktop;
    bool launchSucceeds = true;
    bool desktopSucceeds = true;

    LinuxUrlOpener opener(std::string desktop)
    {
        return LinuxUrlOpener(
            std::move(desktop),
            [this](const Arguments& arguments) {
                launched.push_back(arguments);
                return launchSucceeds;
            },
            [this](const std::string& url) {
                handedToDesktop.push_back(url);
                return desktopSucceeds;
            });
    }
};

TEST(LinuxUrlOpenerTest, SettingsLinksStartTheDesktopsOwnPanelOrNothing)
{
    struct Case {
        const char* url;
        const char* desktop;
        Arguments expected;  // empty: nothing started, the open answers false
    };
    const std::vector<Case> cases = {
        {accessibilityLink, "GNOME", {"gnome-control-center", "universal-access"}},
        {accessibilityLink, "ubuntu:GNOME", {"gnome-control-center", "universal-access"}},
        {accessibilityLink, "KDE", {"systemsettings", "kcm_access"}},
        {accessibilityLink, "XFCE", {}},
        {accessibilityLink, "", {}},
        {keyboardLink, "GNOME", {"gnome-control-center", "keyboard"}},
        {keyboardLink, "KDE", {"systemsettings", "kcm_keyboard"}},
        {keyboardLink, "LXQt", {}},
        {inputMonitoringLink, "GNOME", {}},
        {inputMonitoringLink, "KDE", {}},
        {inputMonitoringLink, "XFCE", {}},
        {screenRecordingLink, "GNOME", {}},
        {screenRecordingLink, "KDE", {}},
        {screenRecordingLink, "XFCE", {}},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Camera", "GNOME", {}},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility;rm -rf ~", "GNOME", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.url) + " on \"" + test.desktop + "\"");
        Outlets outlets;
        EXPECT_EQ(outlets.opener(test.desktop).open(test.url), !test.expected.empty());
        if (test.expected.empty()) {
            EXPECT_TRUE(outlets.launched.empty());
        } else {
            EXPECT_EQ(outlets.launched, std::vector<Arguments>{test.expected});
        }
        EXPECT_TRUE(outlets.handedToDesktop.empty());
    }
}

TEST(LinuxUrlOpenerTest, AProgramThatCannotStartAnswersFalseWithOneLogLine)
{
    quillora::testing::DebugOutputCapture output;
    Outlets outlets;
    outlets.launchSucceeds = false;
    EXPECT_FALSE(outlets.opener("GNOME").open(accessibilityLink));
    EXPECT_EQ(outlets.launched.size(), 1U);
    const std::vector<std::string> lines = output.takeLines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].rfind("[UrlOpener] Could not start gnome-control-center", 0), 0U) << lines[0];
}

TEST(LinuxUrlOpenerTest, OtherURLsGoToTheDesktopServices)
{
    for (const char* url : {"file:///home/user/Models", "https://example.com/keys", "mailto:help@example.com"}) {
        SCOPED_TRACE(url);
        for (const bool succeeds : {true, false}) {
            Outlets outlets;
            outlets.desktopSucceeds = succeeds;
            EXPECT_EQ(outlets.opener("GNOME").open(url), succeeds);
            EXPECT_EQ(outlets.handedToDesktop, std::vector<std::string>{url});
            EXPECT_TRUE(outlets.launched.empty());
        }
    }
}

TEST(RecordingUrlOpenerTest, RecordsEveryURLAndAnswersAsScripted)
{
    RecordingUrlOpener opener;
    EXPECT_TRUE(opener.open(accessibilityLink));
    opener.setAnswer(false);
    EXPECT_FALSE(opener.open("file:///tmp"));
    EXPECT_EQ(opener.openedURLs(), (std::vector<std::string>{accessibilityLink, "file:///tmp"}));
}

}  // namespace
}  // namespace quillora::platform
