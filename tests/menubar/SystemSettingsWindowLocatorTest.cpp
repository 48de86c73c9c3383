#include "menubar/guidance/SystemSettingsWindowLocator.h"

#include "support/GeometryPrinting.h"
#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using foundation::Rect;
using platform::Screen;

// The primary display of 1440 x 900 with a 25-point menu bar, a screen of 1920 x 1080 left of
// it and one right of it, bottoms 180 below the primary's.
const Screen mainScreen = platform::ScriptedScreens::standardScreen();
const Screen leftScreen{{-1920, -180, 1920, 1080}, {-1920, -180, 1920, 1050}, 2, 1.0};
const Screen rightScreen{{1440, -180, 1920, 1080}, {1440, -150, 1920, 1050}, 3, 1.0};

TEST(SystemSettingsWindowLocatorTest, ConvertsWindowListBoundsWithTheScreenHoldingMostOfTheWindow)
{
    struct Case {
        const char* name;
        std::vector<Screen> screens;
        Rect windowList;
        Rect frame;
        Rect visibleFrame;
    };
    Screen unnumbered = rightScreen;
    unnumbered.displayNumber.reset();
    const std::vector<Case> cases = {
        {"main display", {mainScreen}, {100, 50, 800, 600}, {100, 250, 800, 600}, mainScreen.visibleFrame},
        {"screen left of the main display",
         {mainScreen, leftScreen},
         {-1800, 100, 900, 700},
         {-1800, 100, 900, 700},
         leftScreen.visibleFrame},
        {"straddling, more on the main display",
         {mainScreen, rightScreen},
         {1000, 100, 800, 400},
         {1000, 400, 800, 400},
         mainScreen.visibleFrame},
        {"straddling, more on the right screen",
         {mainScreen, rightScreen},
         {1100, 100, 800, 400},
         {1100, 400, 800, 400},
         rightScreen.visibleFrame},
        {"straddling equal shares: the earlier screen",
         {rightScreen, mainScreen},
         {1040, 100, 800, 400},
         {1040, 400, 800, 400},
         rightScreen.visibleFrame},
        {"meeting no screen",
         {mainScreen, leftScreen},
         {5000, 5000, 400, 300},
         {5000, 5000, 400, 300},
         mainScreen.visibleFrame},
        {"no screens at all", {}, {100, 50, 800, 600}, {100, 50, 800, 600}, {0, 0, 800, 600}},
        {"a screen without a display number is skipped",
         {mainScreen, unnumbered},
         {1500, 100, 800, 400},
         {1500, 100, 800, 400},
         mainScreen.visibleFrame},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testing::SimulatedDesktopFixture desktop;
        desktop.screens.setScreens(test.screens);
        desktop.screens.setDisplayBounds(1, {0, 0, 1440, 900});
        desktop.screens.setDisplayBounds(2, {-1920, 0, 1920, 1080});
        desktop.screens.setDisplayBounds(3, {1440, 0, 1920, 1080});
        SystemSettingsWindowLocator locator(desktop.workspace, desktop.windowList, desktop.screens);
        const SystemSettingsWindowLocator::ConvertedBounds converted = locator.convertWindowListBounds(test.windowList);
        EXPECT_EQ(converted.frame, test.frame);
        EXPECT_EQ(converted.visibleFrame, test.visibleFrame);
    }
}

// The simulated desktop with System Settings processes and windows arranged by each case.
struct SettingsDesktop {
    using ElementId = platform::SimulatedDesktop::ElementId;

    platform::ProcessIdentifier launchSettings(platform::ActivationPolicy policy = platform::ActivationPolicy::regular)
    {
        return fixture.desktop.launch({.name = "System Settings",
                                       .bundleIdentifier = SystemSettingsWindowLocator::systemSettingsBundleIdentifier,
                                       .bundleLocation = "/usr/bin/gnome-control-center",
                                       .activationPolicy = policy});
    }
    ElementId addWindow(platform::ProcessIdentifier process, Rect topLeftFrame, std::int64_t layer = 0)
    {
        return fixture.desktop.addWindow(process, {.title = "Settings", .frame = topLeftFrame, .layer = layer});
    }
    std::optional<Rect> locatedFrame()
    {
        SystemSettingsWindowLocator locator(fixture.workspace, fixture.windowList, fixture.screens);
        const std::optional<SystemSettingsWindowSnapshot> snapshot = locator.frontmostWindowSnapshot();
        if (snapshot) {
            EXPECT_EQ(snapshot->visibleFrame, mainScreen.visibleFrame);
        }
        return snapshot ? std::optional<Rect>(snapshot->frame) : std::nullopt;
    }

    testing::SimulatedDesktopFixture fixture;
};

TEST(SystemSettingsWindowLocatorTest, ChoosesTheLargestQualifyingWindowOfTheFrontmostSettings)
{
    struct Case {
        const char* name;
        // Arranges the desktop; answers the process whose window is expected.
        std::function<void(SettingsDesktop&)> arrange;
        std::optional<Rect> expected;  // y-up
    };
    const std::vector<Case> cases = {
        {"another application frontmost",
         [](SettingsDesktop& d) {
             const auto settings = d.launchSettings();
             d.addWindow(settings, {100, 50, 800, 600});
             d.fixture.desktop.activate(settings);
             d.fixture.desktop.activate(d.fixture.standard.textEdit.process);
         },
         std::nullopt},
        {"the first process is prohibited: the second's windows",
         [](SettingsDesktop& d) {
             const auto hidden = d.launchSettings(platform::ActivationPolicy::prohibited);
             d.addWindow(hidden, {0, 0, 1000, 800});
             const auto settings = d.launchSettings();
             d.addWindow(settings, {100, 50, 800, 600});
             d.fixture.desktop.activate(settings);
         },
         Rect{100, 250, 800, 600}},
        // Activation raises the application's focused window, its first one, to the front.
        {"equal areas: the one nearer the front",
         [](SettingsDesktop& d) {
             const auto settings = d.launchSettings();
             d.addWindow(settings, {10, 50, 800, 600});
             d.addWindow(settings, {200, 100, 600, 800});
             d.fixture.desktop.activate(settings);
         },
         Rect{10, 250, 800, 600}},
        {"unequal areas: the larger, although behind",
         [](SettingsDesktop& d) {
             const auto settings = d.launchSettings();
             d.addWindow(settings, {200, 100, 500, 500});
             d.addWindow(settings, {10, 50, 800, 600});
             d.fixture.desktop.activate(settings);
         },
         Rect{10, 250, 800, 600}},
        {"320 x 600 and 600 x 240 are skipped, 321 x 241 is kept",
         [](SettingsDesktop& d) {
             const auto settings = d.launchSettings();
             d.addWindow(settings, {10, 50, 321, 241});
             d.addWindow(settings, {10, 50, 320, 600});
             d.addWindow(settings, {10, 50, 600, 240});
             d.fixture.desktop.activate(settings);
         },
         Rect{10, 609, 321, 241}},
        {"entries without a height, of another owner or of another layer are skipped",
         [](SettingsDesktop& d) {
             const auto settings = d.launchSettings();
             d.addWindow(settings, {10, 50, 400, 300});
             const auto noHeight = d.addWindow(settings, {0, 0, 1400, 800});
             d.fixture.windowList.setListedBounds(noHeight, {0.0, 0.0, 1400.0, std::nullopt});
             d.addWindow(settings, {0, 0, 1400, 800}, 3);
             d.fixture.desktop.activate(settings);
             d.addWindow(d.fixture.standard.textEdit.process, {0, 0, 1440, 900});
         },
         Rect{10, 550, 400, 300}},
        {"a failing window-list copy",
         [](SettingsDesktop& d) {
             const auto settings = d.launchSettings();
             d.addWindow(settings, {100, 50, 800, 600});
             d.fixture.desktop.activate(settings);
             d.fixture.windowList.setCopyFails(true);
         },
         std::nullopt},
        {"no settings window at all", [](SettingsDesktop& d) { d.fixture.desktop.activate(d.launchSettings()); },
         std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SettingsDesktop desktop;
        test.arrange(desktop);
        EXPECT_EQ(desktop.locatedFrame(), test.expected);
    }
}

}  // namespace
}  // namespace quillora
