#include "menubar/guidance/PermissionOverlayWindowController.h"

#include "foundation/VirtualTimeExecutor.h"
#include "support/GeometryPrinting.h"
#include "support/RecordingPermissionOverlayWindows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using foundation::Point;
using foundation::Rect;
using Controller = PermissionOverlayWindowController;

// A System Settings window on the standard screen, and where the panel goes over it.
const Rect settingsFrame{100, 100, 900, 600};
const Rect visibleFrame{0, 0, 1440, 875};
const Rect target{337, 114, 580, 134};

bool exactlyEqual(const Rect& a, const Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(PermissionOverlayWindowControllerTest, TargetOriginCentresRightOfTheSidebarAndStaysInsideTheVisibleFrame)
{
    struct Case {
        Rect settings;
        Rect visible;
        Point origin;
    };
    const std::vector<Case> cases = {
        {{100, 100, 900, 600}, visibleFrame, {337, 114}},
        {{100, 100, 600, 600}, visibleFrame, {262, 114}},
        {{1300, -50, 900, 600}, visibleFrame, {852, 8}},
        // Too small for both limits: the right and top ones win.
        {{100, 100, 900, 600}, {0, 0, 500, 100}, {-88, -42}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.settings) + " on " + ::testing::PrintToString(test.visible));
        EXPECT_EQ(Controller::targetOrigin(test.settings, test.visible), test.origin);
    }
}

TEST(PermissionOverlayWindowControllerTest, TheStepsAreCentredNearTheTopAndStayInsideTheVisibleFrame)
{
    struct Case {
        Rect visible;
        Point origin;
    };
    const std::vector<Case> cases = {
        {visibleFrame, {430, 675}},
        {{1440, 0, 1920, 1080}, {2110, 880}},
        // Too small for both limits: the right and top ones win.
        {{0, 0, 500, 100}, {-88, -60}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.visible));
        EXPECT_EQ(Controller::stepsOrigin(test.visible), test.origin);
    }
}

TEST(PermissionOverlayWindowControllerTest, TheLaunchArcIsLiftedByTheDistanceWithinItsLimits)
{
    // Halfway along, the centre of a quadratic curve between two points on one level lies half
    // the lift above them.
    for (const auto& [distance, lift] : std::vector<std::pair<double, double>>{{100, 44}, {500, 90}, {1000, 140}}) {
        SCOPED_TRACE(distance);
        const Rect from{-50, -10, 100, 20};
        const Rect to{distance - 50, -10, 100, 20};
        const Rect halfway = Controller::launchFrame(from, to, 0.5);
        EXPECT_NEAR(halfway.midY(), lift / 2, 1e-9);
        EXPECT_NEAR(halfway.midX(), distance / 2, 1e-9);
        EXPECT_TRUE(exactlyEqual(Controller::launchFrame(from, to, 0), from));
        EXPECT_TRUE(exactlyEqual(Controller::launchFrame(from, to, 1), to));
    }
    EXPECT_NEAR(Controller::launchProgress(0.7199), 0.986, 0.001);
    EXPECT_EQ(Controller::launchProgress(-1), 0);
    // Sizes grow linearly.
    EXPECT_EQ(Controller::launchFrame({0, 0, 100, 20}, {500, 0, 580, 134}, 0.5).width, 340);
}

struct OverlayFixture {
    explicit OverlayFixture(bool withWindow = true)
        : controller(
              {"Quillora", "file:///opt/Quillora.AppImage", {"WelcomeAppIcon", {48, 48}}},
              QuilloraPermissionKind::accessibility, [] {},
              withWindow ? windows.factory() : PermissionOverlayWindowFactory{})
    {
    }

    const testing::RecordedOverlayWindow& window() const { return *windows.windows().at(0); }

    foundation::VirtualTimeExecutor executor;
    testing::RecordingPermissionOverlayWindows windows;
    Controller controller;
};

TEST(PermissionOverlayWindowControllerTest, WithoutAUsableSourceItAppearsAtItsPlaceAtOnce)
{
    for (const std::optional<Rect>& source : {std::optional<Rect>(), std::optional<Rect>(Rect{20, 860, 0, 22}),
                                              std::optional<Rect>(Rect{20, 860, 60, 0})}) {
        OverlayFixture fixture;
        fixture.controller.present(source, settingsFrame, visibleFrame);
        EXPECT_TRUE(exactlyEqual(fixture.window().frame, target)) << ::testing::PrintToString(fixture.window().frame);
        EXPECT_EQ(fixture.window().alpha, 1.0);
        EXPECT_TRUE(fixture.window().visible);
        EXPECT_FALSE(fixture.controller.isAnimatingLaunch());
        EXPECT_FALSE(fixture.controller.hasLaunchTimer());
        EXPECT_EQ(fixture.executor.pendingTimerCount(), 0U);
    }
}

TEST(PermissionOverlayWindowControllerTest, TheLaunchFliesFromTheSourceAndEndsExactlyAtTheTarget)
{
    OverlayFixture fixture;
    const Rect source{20, 860, 64, 22};
    fixture.controller.present(source, settingsFrame, visibleFrame);
    EXPECT_TRUE(exactlyEqual(fixture.window().frame, source));
    EXPECT_EQ(fixture.window().alpha, 0.9);
    EXPECT_TRUE(fixture.window().visible);
    EXPECT_TRUE(fixture.controller.hasLaunchTimer());

    fixture.executor.advance(0.36);
    EXPECT_TRUE(fixture.controller.isAnimatingLaunch());
    EXPECT_GT(fixture.window().alpha, 0.9);
    EXPECT_LT(fixture.window().alpha, 1.0);
    // Above the straight line between the two centres at the same progress: the arc bows upwards.
    const double progress = (fixture.window().alpha - 0.9) / 0.1;
    EXPECT_GT(fixture.window().frame.midY(), source.midY() + (target.midY() - source.midY()) * progress);

    fixture.executor.advance(0.36 + 1 / Controller::framesPerSecond);
    EXPECT_FALSE(fixture.controller.isAnimatingLaunch());
    EXPECT_FALSE(fixture.controller.hasLaunchTimer());
    EXPECT_EQ(fixture.executor.pendingTimerCount(), 0U);
    EXPECT_TRUE(exactlyEqual(fixture.window().frame, target));
    EXPECT_EQ(fixture.window().alpha, 1.0);
}

TEST(PermissionOverlayWindowControllerTest, ARetargetDuringTheLaunchEndsOnTheNewTarget)
{
    OverlayFixture fixture;
    fixture.controller.present(Rect{20, 860, 64, 22}, settingsFrame, visibleFrame);
    fixture.executor.advance(0.2);
    fixture.controller.setLaunchTargetOrigin({400, 200});
    fixture.executor.advance(0.6);
    EXPECT_TRUE(exactlyEqual(fixture.window().frame, {400, 200, 580, 134}));
}

TEST(PermissionOverlayWindowControllerTest, HideDuringTheLaunchLeavesTheWholePanelForTheNextMove)
{
    OverlayFixture fixture;
    fixture.controller.present(Rect{20, 860, 64, 22}, settingsFrame, visibleFrame);
    fixture.executor.advance(0.2);
    fixture.controller.hide();
    EXPECT_FALSE(fixture.controller.hasLaunchTimer());
    EXPECT_FALSE(fixture.controller.isAnimatingLaunch());
    EXPECT_EQ(fixture.executor.pendingTimerCount(), 0U);
    EXPECT_FALSE(fixture.window().visible);
    EXPECT_EQ(fixture.window().frame.width, 580);
    EXPECT_EQ(fixture.window().frame.height, 134);
    EXPECT_EQ(fixture.window().alpha, 1.0);

    // The guidance re-shows it by its origin only.
    PermissionOverlayWindow& window = *fixture.controller.window();
    window.setFrameOrigin({500, 300});
    window.orderFrontRegardless();
    EXPECT_TRUE(exactlyEqual(fixture.window().frame, {500, 300, 580, 134}));
}

TEST(PermissionOverlayWindowControllerTest, TheStepsFormLaunchesToItsPlaceAndAnotherFormTakesItsOwnSize)
{
    using Form = PermissionOverlayForm;
    const Rect stepsTarget{430, 675, 580, 152};
    OverlayFixture fixture;
    fixture.controller.presentSteps(Rect{20, 860, 64, 22}, visibleFrame);
    EXPECT_EQ(fixture.window().form, Form::steps);
    EXPECT_EQ(fixture.controller.form(), Form::steps);
    EXPECT_TRUE(fixture.controller.isShown());
    EXPECT_TRUE(fixture.controller.isAnimatingLaunch());

    // A settings window came during the launch: it heads over it, at the card's size.
    fixture.executor.advance(0.2);
    fixture.controller.showForm(Form::accessCard, {337, 114});
    EXPECT_EQ(fixture.window().form, Form::accessCard);
    fixture.executor.advance(0.6);
    EXPECT_TRUE(exactlyEqual(fixture.window().frame, target)) << ::testing::PrintToString(fixture.window().frame);

    // Back to the steps at once, then hidden and shown again in the same form.
    fixture.controller.showForm(Form::steps, Controller::stepsOrigin(visibleFrame));
    EXPECT_TRUE(exactlyEqual(fixture.window().frame, stepsTarget));
    EXPECT_EQ(fixture.window().form, Form::steps);
    fixture.controller.hide();
    EXPECT_FALSE(fixture.controller.isShown());
    EXPECT_FALSE(fixture.window().visible);
    fixture.controller.showForm(Form::steps, Controller::stepsOrigin(visibleFrame));
    EXPECT_TRUE(fixture.controller.isShown());
    EXPECT_TRUE(fixture.window().visible);
    EXPECT_TRUE(exactlyEqual(fixture.window().frame, stepsTarget));

    // Hidden during a launch of the steps, the window keeps the steps' whole size.
    OverlayFixture launching;
    launching.controller.presentSteps(Rect{20, 860, 64, 22}, visibleFrame);
    launching.executor.advance(0.2);
    launching.controller.hide();
    EXPECT_TRUE(exactlyEqual(launching.window().frame, stepsTarget));
    EXPECT_EQ(launching.window().alpha, 1.0);
}

TEST(PermissionOverlayWindowControllerTest, CloseOrdersOutThenCloses)
{
    OverlayFixture fixture;
    fixture.controller.present(Rect{20, 860, 64, 22}, settingsFrame, visibleFrame);
    fixture.controller.close();
    EXPECT_EQ(fixture.window().calls, (std::vector<std::string>{"orderFront", "orderOut", "close"}));
    EXPECT_FALSE(fixture.controller.hasLaunchTimer());
    EXPECT_EQ(fixture.executor.pendingTimerCount(), 0U);
}

TEST(PermissionOverlayWindowControllerTest, WithoutAWindowNothingIsShownOrAnimated)
{
    OverlayFixture fixture(false);
    EXPECT_EQ(fixture.controller.window(), nullptr);
    fixture.controller.present(Rect{20, 860, 64, 22}, settingsFrame, visibleFrame);
    fixture.controller.stepLaunchAnimation();
    fixture.controller.hide();
    fixture.controller.close();
    EXPECT_FALSE(fixture.controller.hasLaunchTimer());
    EXPECT_EQ(fixture.executor.pendingTimerCount(), 0U);
}

}  // namespace
}  // namespace quillora
