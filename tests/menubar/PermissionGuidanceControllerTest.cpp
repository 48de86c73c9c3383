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
    // A desktop without a settings program: the privacy links open nothing, no window comes.
    void withoutSettingsProgram()
    {
        desktop.desktop.quit(settings);
        desktop.executor.runUntilIdle();
        urls.setAnswer(false);
    }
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
             double alpha = 1.0, bool launching = false, PermissionOverlayForm form = PermissionOverlayForm::accessCard)
        : requests(requests), urls(std::move(urls)), active(active), windowsMade(windowsMade),
          windowsAlive(windowsAlive), shown(shown), frame(frame), alpha(alpha), launching(launching), form(form)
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
    // What the last window shows, when it is shown.
    PermissionOverlayForm form;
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
        EXPECT_EQ(window->form, expected.form);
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
            {"request with System Settings in front: presented on the immediate update",
             [](GuidanceFixture& f) { f.guidance->request(Kind::inputMonitoring, sourceButton); },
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

// Where the steps go on the standard screen: centred, 48 below the top of its visible frame.
const Rect stepsPlaced{430, 675, 580, 152};
constexpr auto steps = PermissionOverlayForm::steps;

TEST(PermissionGuidanceControllerTest, WithoutASettingsWindowTheStepsShowAtOnceAndStayUntilTheGrant)
{
    GuidanceFixture fixture;
    fixture.withoutSettingsProgram();
    const auto textEdit = fixture.desktop.standard.textEdit.process;
    const std::vector<std::string> opened{inputMonitoringLink};
    std::size_t callsWhenPlaced = 0;
    run(
        {
            {"request: the steps launch from the button at once",
             [](GuidanceFixture& f) { f.guidance->request(Kind::inputMonitoring, sourceButton); },
             {{0, 1, 0}, opened, Kind::inputMonitoring, 1, 1, true, sourceButton, 0.9, true, steps}},
            {"the launch ends at the top of the button's screen",
             [&](GuidanceFixture& f) {
                 f.desktop.executor.advance(1.0);
                 callsWhenPlaced = f.window()->calls.size();
             },
             {{0, 1, 0}, opened, Kind::inputMonitoring, 1, 1, true, stepsPlaced, 1.0, false, steps}},
            {"other applications come and go: the steps stay, not raised again",
             [&](GuidanceFixture& f) {
                 f.activate(textEdit);
                 f.activate(f.desktop.standard.safari.process);
                 f.desktop.executor.advance(2.0);
                 EXPECT_EQ(f.window()->calls.size(), callsWhenPlaced);
             },
             {{0, 1, 0}, opened, Kind::inputMonitoring, 1, 1, true, stepsPlaced, 1.0, false, steps}},
            {"granted: closed and idle within one tick",
             [](GuidanceFixture& f) {
                 f.desktop.eventTaps.setListenEventAccess(true);
                 f.tick();
             },
             {{0, 1, 0}, opened, std::nullopt, 1, 0, false}},
        },
        fixture);
}

TEST(PermissionGuidanceControllerTest, ASettingsWindowTheLinkDidNotOpenNeverTakesTheSteps)
{
    // The desktop's settings run in front, but have no page for the permission.
    GuidanceFixture fixture;
    fixture.activate(fixture.settings);
    fixture.urls.setAnswer(false);
    fixture.guidance->request(Kind::screenRecording, sourceButton);
    const Expected launched{{0, 0, 1},
                            {"x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"},
                            Kind::screenRecording,
                            1,
                            1,
                            true,
                            sourceButton,
                            0.9,
                            true,
                            PermissionOverlayForm::steps};
    check(fixture, launched);
    fixture.desktop.executor.advance(1.0);
    fixture.activate(fixture.desktop.standard.textEdit.process);
    fixture.activate(fixture.settings);
    check(fixture, {launched.requests, launched.urls, launched.active, 1, 1, true, stepsPlaced, 1.0, false, steps});
}

TEST(PermissionGuidanceControllerTest, ASettingsWindowThatComesLateTakesTheStepsOverAndLeavesThemWhenItCloses)
{
    // The link started a settings program, whose window takes its time.
    GuidanceFixture fixture;
    fixture.withoutSettingsProgram();
    fixture.urls.setAnswer(true);
    const auto textEdit = fixture.desktop.standard.textEdit.process;
    const std::vector<std::string> opened{accessibilityLink};
    run(
        {
            {"request: the panel waits for the settings window",
             [](GuidanceFixture& f) { f.guidance->request(Kind::accessibility); },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, false}},
            {"just before the wait ends: still waiting",
             [](GuidanceFixture& f) {
                 f.desktop.executor.advance(PermissionGuidanceController::settingsWindowWait - 0.2);
             },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, false}},
            {"no window came: the steps, without a launch as there was no button",
             [](GuidanceFixture& f) { f.desktop.executor.advance(0.3); },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, true, stepsPlaced, 1.0, false, steps}},
            {"the settings window shows at last: the same window, with the card, over it",
             [](GuidanceFixture& f) {
                 f.settings = f.desktop.desktop.launch({.name = "System Settings",
                                                        .bundleIdentifier = "com.apple.systempreferences",
                                                        .bundleLocation = "/usr/bin/gnome-control-center"});
                 f.settingsWindow =
                     f.desktop.desktop.addWindow(f.settings, {.title = "Privacy", .frame = {100, 150, 900, 600}});
                 f.activate(f.settings);
             },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, true, placed}},
            {"another application in front of the settings window: hidden, as over any settings window",
             [textEdit](GuidanceFixture& f) {
                 f.activate(textEdit);
                 f.tick();
             },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, false}},
            {"the settings window is closed: the steps again, at their place",
             [](GuidanceFixture& f) {
                 f.desktop.desktop.quit(f.settings);
                 f.tick();
             },
             {{1, 0, 0}, opened, Kind::accessibility, 1, 1, true, stepsPlaced, 1.0, false, steps}},
        },
        fixture);
}

TEST(PermissionGuidanceControllerTest, TheStepsGoToTheScreenOfThePressedButton)
{
    // The standard screen, and a second one to its right whose menu bar takes nothing.
    const platform::Screen right{{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, 2, 1.0};
    struct Case {
        const char* name;
        std::optional<Rect> source;
        Rect placed;
    };
    const std::vector<Case> cases = {
        {"a button on the second screen", Rect{2000, 500, 64, 22}, {2110, 880, 580, 152}},
        {"a button across both, mostly on the first", Rect{1400, 500, 64, 22}, stepsPlaced},
        {"a button never measured", Rect{}, stepsPlaced},
        {"no button", std::nullopt, stepsPlaced},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        GuidanceFixture fixture;
        fixture.desktop.screens.setScreens({platform::ScriptedScreens::standardScreen(), right});
        fixture.withoutSettingsProgram();
        fixture.guidance->request(Kind::screenRecording, test.source);
        fixture.desktop.executor.advance(1.0);
        check(fixture, {{0, 0, 1},
                        {"x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"},
                        Kind::screenRecording,
                        1,
                        1,
                        true,
                        test.placed,
                        1.0,
                        false,
                        steps});
    }
}

}  // namespace
}  // namespace quillora
