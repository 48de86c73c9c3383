// The application as the program builds it, in-process on the simulated desktop: offscreen
// Qt, virtual time, not under the test harness.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/composition/AppDelegate.h"
#include "app/composition/QuilloraApp.h"
#include "app/composition/QuilloraAppEnvironment.h"
#include "app/composition/WelcomeCoordinator.h"
#include "app/views/MenuBarSceneForms.h"
#include "app/views/QtQuilloraScenePresenter.h"
#include "app/views/QuilloraSceneWindow.h"
#include "coordination/SuggestionCoordinator.h"
#include "foundation/ProcessInfo.h"
#include "foundation/VirtualTimeExecutor.h"
#include "input/InputMonitor.h"
#include "input/SuggestionAcceptanceController.h"
#include "overlay/ActivationIndicatorController.h"
#include "overlay/GhostSuggestionView.h"
#include "personalization/LocalPersonalizationStore.h"
#include "platform/KeyCodes.h"
#include "platform/sim/InMemoryDesktopAppearance.h"
#include "platform/sim/SimulatedUserInput.h"
#include "support/SimulatedAppPlatform.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

// The ghost text the overlay's panels show now.
std::optional<std::string> shownGhostText(const platform::InMemoryClickThroughPanels& panels)
{
    for (const auto& record : panels.panels()) {
        const auto* ghost = dynamic_cast<const GhostSuggestionView*>(record->content.get());
        if (record->exists && record->isVisible && ghost != nullptr) {
            std::string text;
            for (const GhostSuggestionLayout::Line& line : ghost->layout.lines) {
                text += line.text;
            }
            return text;
        }
    }
    return std::nullopt;
}

TEST(QuilloraWholeLoopTest, ADictionaryExpansionShowsAsGhostTextAndTheWholeAcceptReplacesTheTrigger)
{
    testing::ensureQtWidgetsApplication();
    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope(executor);
    const foundation::ProcessInfo::Override process({{}, {"quillora"}});
    testing::SimulatedAppPlatform platform(executor);
    platform::InMemoryDesktopAppearance appearance;
    const platform::DesktopAppearance::Install appearanceInstall{appearance};
    platform.standard.set(WelcomeCoordinator::onboardingCompletedKey, true);
    platform::SimulatedUserInput user(platform.sim.eventTaps);

    std::optional<QuilloraApp> app;
    app.emplace(platform.appDependencies());
    const AppDelegate::Services& services = app->appDelegate()->services();
    services.personalizationStore->addDictionaryEntry("brb", "be right back", "");

    MenuBarSceneForms sceneForms(platform.urlOpener);
    QtQuilloraScenePresenter::Forms forms = sceneForms.forms();
    forms.hasSystemTray = [] { return false; };
    QtQuilloraScenePresenter scene(std::move(forms));
    ASSERT_EQ(scene.present(app->body()), QuilloraSceneForm::window);
    testing::settleQtEvents();
    testing::checkScreenshots(*scene.window(), "scene-window-simulated-desktop");
    app->appDelegate()->applicationDidFinishLaunching();
    executor.advance(1);

    // Parts of the road run on the work queue's threads, which a loaded machine slows in real
    // time: what they post back is waited for, virtual time standing.
    user.typeText("brb");
    executor.advance(2);
    executor.runUntil([&] { return shownGhostText(platform.panels).has_value(); });
    EXPECT_EQ(shownGhostText(platform.panels), "be right back");

    user.pressKey(keyCode::tab, modifierFlag::command);
    executor.advance(2);
    const platform::SimulatedDesktop& desktop = platform.sim.desktop;
    executor.runUntil(
        [&] { return desktop.textField(platform.sim.standard->textEdit.textArea).text == "be right back"; });
    EXPECT_EQ(desktop.textField(platform.sim.standard->textEdit.textArea).text, "be right back");

    app->appDelegate()->applicationWillTerminate();
    EXPECT_FALSE(services.activationIndicatorController->isVisible());
    EXPECT_FALSE(services.inputMonitor->hasEventTap());
    EXPECT_FALSE(services.suggestionCoordinator->acceptanceController()->isRunning());
    // The environment goes on the executor while the platform it was built on is still there.
    app.reset();
    executor.runUntilIdle();
}

}  // namespace
}  // namespace quillora
