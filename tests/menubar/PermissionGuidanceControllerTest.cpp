#include "menubar/guidance/PermissionGuidanceController.h"

#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "support/GeometryPrinting.h"
#include "support/RecordingPermissionOverlayWindows.h"
#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using foundation::Rect;
using Kind = QuilloraPermissionKind;

const std::string accessibilityLink = "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
const std::string inputMonitoringLink = "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";

// The simulated desktop with nothing granted, a System Settings application (not running in
// front) with one window at top-left (100, 150, 900, 600), that is y-up (100, 150, 900, 600)
// on the 900-point-high screen, the real permission manager, recorded links and overlay windows.
struct GuidanceFixture {
    GuidanceFixture()
    {
        desktop.accessibility.setTrusted(false);
        desktop.eventTaps.setListenEventAccess(false);
        screenCapture.setAccess(false);
        screenCapture.setGrantOnRequest(false);
        settings = desktop.desktop.launch({.name = "System Settings",
                                           .bundleIdentifier = "com.apple.systempreferences",
                                           .bundleLocation = "/usr/bin/gnome-control-center"});
        settingsWindow = desktop.desktop.addWindow(settings, {.title = "Privacy", .frame = {100, 150, 900, 600}});
        desktop.desktop.activate(desktop.standard.textEdit.process);
        desktop.executor.runUntilIdle();
        manager = PermissionManager::create({desktop.accessibility, desktop.eventTaps, screenCapture}, defaults);
        guidance = PermissionGuidanceController::create(
            manager,
            {desktop.accessibility, desktop.eventTaps, screenCapture, desktop.workspace, desktop.windowList,
             desktop.screens, urls, windows.factory()},
            PermissionHostApp{"Quillora", "file:///opt/Quillora.AppImage", {"WelcomeAppIcon", {48, 48}}});
    }

    void activate(platform::ProcessIdentifier process)
    {
        desktop.desktop.activate(process);
        desktop.executor.runUntilIdle();
    }
    void tick() { desktop.executor.advance(PermissionGuidanceController::trackingInterval); }
    const testing::RecordedOverlayWindow* window() const
    {
        return windows.windows().empty() ? nullptr : windows.windows().back().get();
    }

    testing::SimulatedDesktopFixture desktop;
    platform::SimulatedScreenCapture screenCapture{desktop.windowList};
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUrlOpener urls;
    testing::RecordingPermissionOverlayWindows windows;
    platform::ProcessIdentifier settings = 0;
    platform::SimulatedDesktop::ElementId settingsWindow{};
    std::shared_ptr<PermissionManager> manager;
    std::shared_ptr<PermissionGuidanceController> guidance;
};

// What a step leaves: the system requests made so far (trust prompts, listen-event and
// screen-capture requests), the links opened so far, the guided permission, and the overlay
// windows made, alive, and the last one's state.
struct Expected {
    Expected(std::array<std::size_t, 3> requests, std::vector<std::string> urls, std::optional<Kind> active,
             std::size_t windowsMade, std::size_t windowsAlive, bool shown, std::optional<Rect> frame = std::nullopt,
             double alpha = 1.0, bool launching = false)
        : requests(requests), urls(std::move(urls)), active(active), windowsMade(windowsMade),
          windowsAlive(windowsAlive), shown(shown), frame(frame), alpha(alpha), launching(launching)
    {
    }

    std::array<std::size_t, 3> requests;
    std::vector<std::string> urls;
    std::optional<Kind> active;
    std::size_t windowsMade;
    std::size_t windowsAlive;
    bool shown;
    // The last window's frame and opacity, when it is shown.
    std::optional<Rect> frame;
    double alpha;
    bool launching;
};

struct Step {
    const char* event;
    std::function<void(GuidanceFixture&)> act;
    Expected expected;
};

void check(GuidanceFixture& fixture, const Expected& expected)
{
    EXPECT_EQ((std::array<std::size_t, 3>{fixture.desktop.accessibility.trustPromptCount(),
                                          fixture.desktop.eventTaps.listenEventAccessRequestCount(),
                                          fixture.screenCapture.accessRequestCount()}),
              expected.requests);
    EXPECT_EQ(fixture.urls.openedURLs(), expected.urls);
    EXPECT_EQ(fixture.guidance->activePermission(), expected.active);
    EXPECT_EQ(fixture.guidance->isTracking(), expected.active.has_value());
    EXPECT_EQ(fixture.windows.windows().size(), expected.windowsMade);
    EXPECT_EQ(fixture.windows.liveCount(), expected.windowsAlive);
    const testing::RecordedOverlayWindow* window = fixture.window();
    EXPECT_EQ(window != nullptr && window->visible, expected.shown);
    if (expected.shown && window != nullptr) {
        if (expected.frame) {
            EXPECT_EQ(window->frame, *expected.frame);
            EXPECT_EQ(window->frame.width, expected.frame->width);
        }
        EXPECT_DOUBLE_EQ(window->alpha, expected.alpha);
    }
    const PermissionOverlayWindowController* overlay = fixture.guidance->overlayController();
    EXPECT_EQ(overlay != nullptr && overlay->isAnimatingLaunch(), expected.launching);
}

void run(const std::vector<Step>& steps, GuidanceFixture& fixture)
{
    for (const Step& step : steps) {
        SCOPED_TRACE(step.event);
        step.act(fixture);
        check(fixture, step.expected);
    }
}

// The panel's place over the settings window at (100, 150) on the standard screen, and after
// the window moved 100 to the right.
const Rect placed{337, 164, 580, 134};
const Rect placedAfterMove{437, 164, 580, 134};
const Rect sourceButton{20, 860, 64, 22};

TEST(PermissionGuidanceControllerTest, FollowsSystemSettingsUntilTheGrant)
{
    GuidanceFixture fixture;
    const auto textEdit = fixture.desktop.standard.textEdit.process;
    const std::vector<std::string> opened{accessibilityLink};
    run(
        {
            {"request while another application is in front",
             [](GuidanceFixture& f) { f.guidance->request(Kind::accessibility, sourceButton); },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, false}},
            {"ticks while it is not frontmost",
             [](GuidanceFixture& f) { f.desktop.executor.advance(1.0); },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, false}},
            {"System Settings activated: shown at that notice, launching from the button",
             [](GuidanceFixture& f) { f.activate(f.settings); },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, true, sourceButton, 0.9, true}},
            {"the window moves during the launch: it heads for the new place",
             [](GuidanceFixture& f) {
                 f.desktop.desktop.setFrame(f.settingsWindow, {200, 150, 900, 600});
                 f.tick();
                 EXPECT_EQ(f.guidance->overlayController()->launchToFrame(), placedAfterMove);
                 f.desktop.executor.advance(0.6);
             },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, true, placedAfterMove}},
            {"the window moves back: the panel follows within a tick",
             [](GuidanceFixture& f) {
                 f.desktop.desktop.setFrame(f.settingsWindow, {100, 150, 900, 600});
                 f.tick();
             },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, true, placed}},
            {"another application activated: hidden at that notice",
             [textEdit](GuidanceFixture& f) { f.activate(textEdit); },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, false}},
            {"System Settings back: shown at the window's place with no launch",
             [](GuidanceFixture& f) { f.activate(f.settings); },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, true, placed}},
            {"granted: closed and idle within one tick",
             [](GuidanceFixture& f) {
                 f.desktop.accessibility.setTrusted(true);
                 f.tick();
             },
             {{1, 0, 0}, opened, std::nullopt, 1, 0, false}},
        },
        fixture);
    EXPECT_TRUE(fixture.windows.windows()[0]->closed);
}

TEST(PermissionGuidanceControllerTest, StartsOverForEveryRequestAndEndsCleanly)
{
    GuidanceFixture fixture;
    fixture.activate(fixture.settings);
    const std::vector<std::string> once{inputMonitoringLink};
    const std::vector<std::string> twice{inputMonitoringLink, inputMonitoringLink};
    const std::vector<std::string> thrice{inputMonitoringLink, inputMonitoringLink, accessibilityLink};
    run(
        {
            {"request with System Settings in front: presented on the immediate update, also when the link "
             "cannot be opened",
             [](GuidanceFixture& f) {
                 f.urls.setAnswer(false);
                 f.guidance->request(Kind::inputMonitoring, sourceButton);
             },
             {{0, 1, 0}, once, Kind::inputMonitoring, 1, 1, true, sourceButton, 0.9, true}},
            {"the same permission again: the old panel closes, a new one launches",
             [](GuidanceFixture& f) {
                 f.desktop.executor.advance(1.0);
                 f.guidance->request(Kind::inputMonitoring, Rect{400, 860, 64, 22});
             },
             {{0, 2, 0}, twice, Kind::inputMonitoring, 2, 1, true, Rect{400, 860, 64, 22}, 0.9, true}},
            {"a granted permission changes nothing, also not the running guidance",
             [](GuidanceFixture& f) {
                 f.screenCapture.setAccess(true);
                 f.guidance->request(Kind::screenRecording, sourceButton);
             },
             {{0, 2, 0}, twice, Kind::inputMonitoring, 2, 1, true, Rect{400, 860, 64, 22}, 0.9, true}},
            {"another permission without a source: placed at once",
             [](GuidanceFixture& f) { f.guidance->request(Kind::accessibility); },
             {{1, 2, 0}, thrice, Kind::accessibility, 3, 1, true, placed}},
            {"dismiss: no timer, observer or window left",
             [](GuidanceFixture& f) { f.guidance->dismiss(); },
             {{1, 2, 0}, thrice, std::nullopt, 3, 0, false}},
            {"dismiss when idle and time passing change nothing",
             [](GuidanceFixture& f) {
                 f.guidance->dismiss();
                 f.desktop.executor.advance(1.0);
             },
             {{1, 2, 0}, thrice, std::nullopt, 3, 0, false}},
        },
        fixture);
    for (const auto& window : fixture.windows.windows()) {
        EXPECT_EQ(window->calls.back(), "close");
    }
}

TEST(PermissionGuidanceControllerTest, ARequestGrantedByTheSystemPromptEndsThere)
{
    struct Case {
        Kind kind;
        std::function<void(GuidanceFixture&)> grantOnRequest;
        std::array<std::size_t, 3> requests;
    };
    const std::vector<Case> cases = {
        {Kind::accessibility, [](GuidanceFixture& f) { f.desktop.accessibility.setGrantOnPrompt(true); }, {1, 0, 0}},
        {Kind::inputMonitoring, [](GuidanceFixture& f) { f.desktop.eventTaps.setGrantOnRequest(true); }, {0, 1, 0}},
        {Kind::screenRecording, [](GuidanceFixture& f) { f.screenCapture.setGrantOnRequest(true); }, {0, 0, 1}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(toRawValue(test.kind));
        GuidanceFixture fixture;
        test.grantOnRequest(fixture);
        fixture.guidance->request(test.kind, sourceButton);
        check(fixture, {test.requests, {}, std::nullopt, 0, 0, false});
    }
}

TEST(PermissionGuidanceControllerTest, TheDismissButtonEndsTheGuidance)
{
    GuidanceFixture fixture;
    fixture.activate(fixture.settings);
    fixture.guidance->request(Kind::accessibility);
    fixture.window()->pressDismiss();
    check(fixture, {{1, 0, 0}, {accessibilityLink}, std::nullopt, 1, 0, false});
    // A later request starts afresh.
    fixture.guidance->request(Kind::accessibility);
    check(fixture, {{2, 0, 0}, {accessibilityLink, accessibilityLink}, Kind::accessibility, 2, 1, true, placed});
}

TEST(PermissionGuidanceControllerTest, NothingFiresIntoADestroyedController)
{
    GuidanceFixture fixture;
    fixture.activate(fixture.settings);
    fixture.guidance->request(Kind::screenRecording, sourceButton);
    const std::weak_ptr<PermissionGuidanceController> weak = fixture.guidance;
    fixture.guidance.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(fixture.windows.liveCount(), 0U);
    fixture.windows.windows()[0]->pressDismiss();
    fixture.activate(fixture.desktop.standard.textEdit.process);
    fixture.activate(fixture.settings);
    fixture.desktop.executor.advance(2.0);
    EXPECT_EQ(fixture.urls.openedURLs().size(), 1U);
}

}  // namespace
}  // namespace quillora
