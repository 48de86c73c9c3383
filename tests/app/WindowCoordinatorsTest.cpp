#include "app/WindowLayout.h"
#include "app/composition/SettingsCoordinator.h"
#include "app/composition/WelcomeCoordinator.h"
#include "menubar/guidance/PermissionGuidanceController.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/ScriptedScreens.h"
#include "platform/sim/SimulatedApplicationObject.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "platform/sim/SimulatedWindowSystem.h"
#include "support/GeometryPrinting.h"
#include "support/RecordingPermissionOverlayWindows.h"
#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillora {
namespace {

using foundation::Rect;
using foundation::Size;
using platform::ActivationPolicy;
using platform::SimulatedWindow;

class WindowCoordinatorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The real guidance controller over the simulated desktop, with nothing granted.
        desktop_.accessibility.setTrusted(false);
        screenCapture_.setAccess(false);
        screenCapture_.setGrantOnRequest(false);
        permissionManager_ =
            PermissionManager::create({desktop_.accessibility, desktop_.eventTaps, screenCapture_}, defaults_);
        guidance_ = PermissionGuidanceController::create(
            permissionManager_,
            {desktop_.accessibility, desktop_.eventTaps, screenCapture_, desktop_.workspace, desktop_.windowList,
             desktop_.screens, urls_, overlayWindows_.factory()},
            PermissionHostApp{"Quillora", "file:///opt/Quillora.AppImage", {"WelcomeAppIcon", {48, 48}}});
        welcome_ = WelcomeCoordinator::create(
            {.permissionManager = permissionManager_, .permissionGuidanceController = guidance_},
            {.windowSystem = windows_, .application = application_, .userDefaults = defaults_});
        settings_ = SettingsCoordinator::create({}, {.windowSystem = windows_,
                                                     .application = application_,
                                                     .onShowWelcome =
                                                         [weak = std::weak_ptr(welcome_)] {
                                                             if (const auto welcome = weak.lock()) {
                                                                 welcome->showWelcome();
                                                             }
                                                         },
                                                     .isOnboardingCompleted =
                                                         [weak = std::weak_ptr(welcome_)] {
                                                             const auto welcome = weak.lock();
                                                             return !welcome || welcome->isOnboardingCompleted();
                                                         }});
    }

    void completeOnboardingDirectly() { defaults_.set(WelcomeCoordinator::onboardingCompletedKey, true); }

    std::shared_ptr<SimulatedWindow> openWindow(std::string_view title) const
    {
        for (const auto& window : windows_.openWindows()) {
            if (window->configuration().title == title) {
                return window;
            }
        }
        return nullptr;
    }
    std::size_t policyChanges() const
    {
        return static_cast<std::size_t>(std::ranges::count_if(
            application_.journal(), [](const std::string& entry) { return entry.starts_with("policy"); }));
    }
    WelcomeView& welcomeView() const { return dynamic_cast<WelcomeView&>(welcome_->welcomeWindow()->contentView()); }

    // Guidance in progress, as a step of onboarding or the reminder starts it.
    void startGuidance()
    {
        guidance_->request(QuilloraPermissionKind::accessibility);
        ASSERT_TRUE(guidance_->isTracking());
    }
    bool isGuiding() const { return guidance_->isTracking() || guidance_->activePermission().has_value(); }

    testing::SimulatedDesktopFixture desktop_;
    foundation::VirtualTimeExecutor& executor_ = desktop_.executor;
    platform::SimulatedScreenCapture screenCapture_{desktop_.windowList};
    platform::RecordingUrlOpener urls_;
    testing::RecordingPermissionOverlayWindows overlayWindows_;
    platform::ScriptedScreens screens_;
    platform::SimulatedWindowSystem windows_{screens_};
    platform::SimulatedApplicationObject application_;
    platform::InMemoryUserDefaults defaults_;
    std::shared_ptr<PermissionManager> permissionManager_;
    std::shared_ptr<PermissionGuidanceController> guidance_;
    std::shared_ptr<WelcomeCoordinator> welcome_;
    std::shared_ptr<SettingsCoordinator> settings_;
};

TEST_F(WindowCoordinatorsTest, SettingsBeforeOnboardingShowWelcomeInstead)
{
    settings_->openSettings();
    ASSERT_EQ(windows_.openWindows().size(), 1u);
    EXPECT_NE(openWindow("Welcome to Quillora"), nullptr);

    // Also while a settings window is open (onboarding was reset behind its back).
    completeOnboardingDirectly();
    settings_->openSettings();
    defaults_.set(WelcomeCoordinator::onboardingCompletedKey, false);
    settings_->openSettings();
    EXPECT_EQ(windows_.windows().size(), 2u);
    EXPECT_EQ(windows_.journal().back(), "key and front Welcome to Quillora");
}

TEST_F(WindowCoordinatorsTest, SettingsWindowOpensOnceAndAgainAfterClose)
{
    completeOnboardingDirectly();
    settings_->openSettings();

    const auto window = openWindow("Quillora Settings");
    ASSERT_NE(window, nullptr);
    const platform::WindowConfiguration& configuration = window->configuration();
    EXPECT_EQ(configuration.contentSize, (Size{800, 620}));
    EXPECT_EQ(configuration.minimumContentSize, (Size{780, 560}));
    EXPECT_EQ(configuration.style,
              (platform::WindowStyle{.titled = true, .closable = true, .miniaturizable = true, .resizable = true}));
    EXPECT_EQ(configuration.frameAutosaveName, "QuilloraSettingsWindow");
    EXPECT_TRUE(configuration.centered);
    EXPECT_FALSE(configuration.releasedWhenClosed);
    EXPECT_EQ(configuration.collectionBehavior, 258u);
    EXPECT_TRUE(window->isToolbarHidden());
    EXPECT_EQ(dynamic_cast<SettingsView&>(window->contentView()).selectedTab(), SettingsTab::general);
    // Centred on the visible frame of the screen.
    EXPECT_EQ(window->frame().center(), (foundation::Point{720, 437}));
    EXPECT_EQ(windows_.journal(),
              (std::vector<std::string>{"make Quillora Settings", "show Quillora Settings",
                                        "hide toolbar Quillora Settings", "key and front Quillora Settings"}));
    EXPECT_EQ(application_.activationCount(), 1);

    windows_.clearJournal();
    settings_->openSettings();
    EXPECT_EQ(windows_.windows().size(), 1u);
    EXPECT_EQ(windows_.journal(), (std::vector<std::string>{"key and front Quillora Settings"}));
    EXPECT_EQ(application_.activationCount(), 2);

    window->clickCloseButton();
    EXPECT_EQ(settings_->settingsWindow(), nullptr);
    settings_->openSettings();
    ASSERT_EQ(windows_.windows().size(), 2u);
    const auto second = openWindow("Quillora Settings");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, window);
    EXPECT_EQ(dynamic_cast<SettingsView&>(second->contentView()).selectedTab(), SettingsTab::general);
    EXPECT_EQ(policyChanges(), 0u);
}

TEST_F(WindowCoordinatorsTest, WelcomeWindowOpensRegularAndComesForwardAgain)
{
    welcome_->showWelcome();
    const auto window = openWindow("Welcome to Quillora");
    ASSERT_NE(window, nullptr);
    const platform::WindowConfiguration& configuration = window->configuration();
    EXPECT_EQ(configuration.contentSize, WelcomeView::windowContentSize);
    EXPECT_EQ(configuration.style,
              (platform::WindowStyle{.titled = true, .closable = true, .fullSizeContentView = true}));
    EXPECT_TRUE(configuration.titleHidden);
    EXPECT_TRUE(configuration.titlebarAppearsTransparent);
    EXPECT_TRUE(configuration.movableByWindowBackground);
    EXPECT_TRUE(configuration.frameAutosaveName.empty());
    EXPECT_EQ(welcomeView().currentStep(), 0);
    EXPECT_EQ(application_.journal(), (std::vector<std::string>{"policy regular", "activate"}));
    EXPECT_EQ(windows_.journal(), (std::vector<std::string>{"make Welcome to Quillora", "show Welcome to Quillora",
                                                            "key and front Welcome to Quillora"}));

    windows_.clearJournal();
    welcome_->showWelcome();
    EXPECT_EQ(windows_.windows().size(), 1u);
    EXPECT_EQ(windows_.journal(), (std::vector<std::string>{"key and front Welcome to Quillora"}));
    EXPECT_EQ(application_.journal(),
              (std::vector<std::string>{"policy regular", "activate", "policy regular", "activate"}));
}

TEST_F(WindowCoordinatorsTest, CompletingOnboardingWritesClosesAndGoesAccessoryInOrder)
{
    welcome_->showWelcome();
    EXPECT_EQ(welcomeView().services().permissionGuidanceController, guidance_);
    // The view's own dismiss callback, as the last step calls it.
    startGuidance();
    welcomeView().finish();

    EXPECT_EQ(defaults_.boolValue("onboardingCompleted"), true);
    EXPECT_FALSE(isGuiding());
    EXPECT_EQ(welcome_->welcomeWindow(), nullptr);
    EXPECT_EQ(openWindow("Welcome to Quillora"), nullptr);
    EXPECT_EQ(application_.activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(application_.journal().back(), "policy accessory");
    EXPECT_EQ(windows_.journal().back(), "close Welcome to Quillora");

    settings_->openSettings();
    EXPECT_NE(openWindow("Quillora Settings"), nullptr);
}

TEST_F(WindowCoordinatorsTest, ClosingWelcomeLeavesOnboardingIncomplete)
{
    welcome_->showWelcome();
    startGuidance();
    openWindow("Welcome to Quillora")->clickCloseButton();

    EXPECT_EQ(defaults_.boolValue("onboardingCompleted"), std::nullopt);
    EXPECT_EQ(application_.activationPolicy(), ActivationPolicy::regular);
    EXPECT_FALSE(isGuiding());
    EXPECT_EQ(welcome_->welcomeWindow(), nullptr);

    settings_->openSettings();
    EXPECT_NE(openWindow("Welcome to Quillora"), nullptr);
    EXPECT_EQ(openWindow("Quillora Settings"), nullptr);
}

TEST_F(WindowCoordinatorsTest, ReminderOpensWithoutPolicyChangeAndForgetsItsWindow)
{
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "dismissed by its button" : "closed by its close button");
        const std::size_t changesBefore = policyChanges();
        welcome_->showPermissionReminder();
        const auto window = openWindow("Quillora — Permissions");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->configuration().contentSize, (Size{540, 420}));
        EXPECT_TRUE(window->configuration().titleHidden);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(policyChanges(), changesBefore);
        auto& view = dynamic_cast<PermissionReminderView&>(window->contentView());
        EXPECT_EQ(view.permissionManager(), permissionManager_);
        EXPECT_EQ(view.permissionGuidanceController(), guidance_);

        startGuidance();
        if (byButton) {
            view.dismiss();
        } else {
            window->clickCloseButton();
        }
        EXPECT_TRUE(window->isClosed());
        EXPECT_FALSE(isGuiding());
        EXPECT_EQ(welcome_->permissionReminderWindow(), nullptr);
        EXPECT_EQ(policyChanges(), changesBefore);
    }
}

TEST_F(WindowCoordinatorsTest, PreferredSizesInOneTurnGiveOneResizeToTheLast)
{
    welcome_->showWelcome();
    windows_.clearJournal();
    welcomeView().requestPreferredSize({700, 500});
    welcomeView().requestPreferredSize({650, 450});
    welcomeView().requestPreferredSize({760, 640});
    EXPECT_TRUE(windows_.journal().empty());
    executor_.runUntilIdle();

    ASSERT_EQ(windows_.journal().size(), 1u);
    const auto window = openWindow("Welcome to Quillora");
    EXPECT_EQ(window->contentLayoutRect().width, 760);
    EXPECT_EQ(window->contentLayoutRect().height, 640);
    EXPECT_FALSE(welcome_->isWelcomeResizeScheduled());
}

TEST_F(WindowCoordinatorsTest, ResizeWithinHalfAPointLeavesTheWindowAlone)
{
    welcome_->showWelcome();
    windows_.clearJournal();
    const Size size = WelcomeView::windowContentSize;
    welcome_->resizeWelcomeWindow({size.width + 0.5, size.height - 0.5});
    EXPECT_TRUE(windows_.journal().empty());
    welcome_->resizeWelcomeWindow({size.width + 0.5, size.height - 2});
    EXPECT_EQ(windows_.journal().size(), 1u);
}

// The window is made at its one size; on a screen too small for it (or at a large scale) the
// size the view asks for when it first shows is fitted, so that its footer stays on screen.
TEST_F(WindowCoordinatorsTest, AWelcomeWindowLargerThanTheScreenIsFittedWhenItsSizeIsAskedFor)
{
    screens_.setScreens({platform::Screen{{0, 0, 1000, 480}, {0, 0, 1000, 456}, 1, 1.0}});
    welcome_->showWelcome();
    const auto window = openWindow("Welcome to Quillora");
    ASSERT_NE(window, nullptr);
    welcome_->resizeWelcomeWindow(WelcomeView::windowContentSize);
    EXPECT_EQ((Size{window->contentLayoutRect().width, window->contentLayoutRect().height}),
              (Size{WelcomeView::windowContentSize.width, 380}));
}

TEST_F(WindowCoordinatorsTest, ResizeScheduledBeforeTheWindowClosesDoesNothing)
{
    welcome_->showWelcome();
    welcomeView().requestPreferredSize({700, 500});
    openWindow("Welcome to Quillora")->clickCloseButton();
    windows_.clearJournal();
    executor_.runUntilIdle();
    EXPECT_TRUE(windows_.journal().empty());

    // The next window schedules afresh.
    welcome_->showWelcome();
    welcomeView().requestPreferredSize({700, 500});
    EXPECT_TRUE(welcome_->isWelcomeResizeScheduled());
}

TEST_F(WindowCoordinatorsTest, ResizeFitsTheContentToTheScreen)
{
    struct Case {
        const char* name;
        std::vector<platform::Screen> screens;
        Size requested;
        Size content;
    };
    const platform::Screen standard = platform::ScriptedScreens::standardScreen();
    // The inset visible height less the title bar: 456 - 48 - 28 = 380.
    const platform::Screen small{{0, 0, 1000, 480}, {0, 0, 1000, 456}, 1, 1.0};
    const std::vector<Case> cases = {
        {"the least height where the screen allows it", {standard}, {700, 300}, {700, 420}},
        {"the least width where the screen allows it", {standard}, {400, 500}, {620, 500}},
        {"a small screen caps the height", {small}, {700, 300}, {700, 380}},
        {"a small screen caps a large request", {small}, {2000, 900}, {952, 380}},
        {"without any screen the area is 900 by 700", {}, {1000, 1000}, {852, 624}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        screens_.setScreens(testCase.screens);
        welcome_->showWelcome();
        welcome_->resizeWelcomeWindow(testCase.requested);
        const auto window = openWindow("Welcome to Quillora");
        EXPECT_EQ((Size{window->contentLayoutRect().width, window->contentLayoutRect().height}), testCase.content);
        window->clickCloseButton();
    }
}

TEST(WindowLayoutTest, FittedContentSize)
{
    const Rect area{0, 0, 1440, 875};
    EXPECT_EQ(WindowLayout::fittedWindowContentSize({300, 300}, area, {0, 28}), (Size{620, 420}));
    EXPECT_EQ(WindowLayout::fittedWindowContentSize({5000, 5000}, area, {10, 28}), (Size{1382, 799}));
    // A screen smaller than the margins and the chrome still leaves one point.
    EXPECT_EQ(WindowLayout::fittedWindowContentSize({700, 500}, Rect{0, 0, 40, 40}, {0, 28}), (Size{1, 1}));
}

TEST(WindowLayoutTest, ClampedFrame)
{
    const Rect area{100, 50, 1000, 800};  // bounds x 124..1076, y 74..826
    struct Case {
        const char* name;
        Rect frame;
        Rect clamped;
    };
    const std::vector<Case> cases = {
        {"inside stays, made integral", {300.4, 200.6, 400, 300}, {300, 200, 401, 301}},
        {"left of the bounds moves right", {50, 200, 400, 300}, {124, 200, 400, 300}},
        {"right of the bounds moves left", {900, 200, 400, 300}, {676, 200, 400, 300}},
        {"below moves up", {300, 0, 400, 300}, {300, 74, 400, 300}},
        {"above moves down", {300, 700, 400, 300}, {300, 526, 400, 300}},
        {"wider and taller than the bounds takes them", {0, 0, 2000, 2000}, {124, 74, 952, 752}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(WindowLayout::clampedWindowFrame(testCase.frame, area), testCase.clamped);
    }
}

TEST_F(WindowCoordinatorsTest, ResizeKeepsTheCentreAndStaysInside)
{
    welcome_->showWelcome();
    const auto window = openWindow("Welcome to Quillora");
    const foundation::Point centre = window->frame().center();
    welcome_->resizeWelcomeWindow({800, 640});
    EXPECT_EQ(window->frame().center(), centre);

    // Moved to the screen's corner, a larger size would leave the area: it is moved back 24
    // points inside.
    window->setFrame({0, 0, 720, 628}, false, false);
    welcome_->resizeWelcomeWindow({900, 700});
    EXPECT_EQ(window->frame(), (Rect{24, 24, 900, 728}));
}

}  // namespace
}  // namespace quillora
