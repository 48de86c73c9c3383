// Every window and tab of the application as a new user meets them, built as the program builds
// them (in-process on the simulated desktop, its windows real Qt windows on the offscreen
// platform), photographed in the light and the dark theme and looked at for what a person would
// see: black areas, cut texts, texts and symbols that do not stand out, words of another
// desktop. The pictures are saved as tour-<window>-<theme>@<ratio>x.png. The same test runs at
// 200 % under QT_SCALE_FACTOR=2 (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <cstdio>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/composition/AppDelegate.h"
#include "app/composition/QuilloraApp.h"
#include "app/composition/SettingsCoordinator.h"
#include "app/composition/WelcomeCoordinator.h"
#include "app/views/MenuBarSceneForms.h"
#include "app/views/QtHostedViews.h"
#include "app/views/QtQuilloraScenePresenter.h"
#include "app/views/QtWindowSystem.h"
#include "app/views/QuilloraSceneWindow.h"
#include "core/SuggestionSettingsModel.h"
#include "foundation/ProcessInfo.h"
#include "foundation/VirtualTimeExecutor.h"
#include "local_models/ModelDownloadManager.h"
#include "menubar/onboarding/views/EngineChoiceStepWidget.h"
#include "menubar/onboarding/views/WelcomeViewWidget.h"
#include "menubar/views/MenuColors.h"
#include "platform/URLError.h"
#include "platform/sim/InMemoryDesktopAppearance.h"
#include "platform/sim/RecordingWindowAppearance.h"
#include "settings/SettingsView.h"
#include "settings/views/ChangelogSheetViewWidget.h"
#include "settings/views/DownloadableModelCatalogWidget.h"
#include "settings/views/SettingsViewWidget.h"
#include "support/ScriptedDownloadSession.h"
#include "support/SimulatedAppPlatform.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/ScreenDefects.h"
#include "ui/WidgetScreenshots.h"

namespace quillora::testing {
namespace screentour {

// The warnings Qt printed while the tour ran: a view that paints wrongly says so here.
std::vector<std::string>& qtWarnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

void recordQtWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The offscreen platform cannot do what a window manager does; that is no fault of a view.
    if (type != QtDebugMsg && type != QtInfoMsg &&
        !message.startsWith(QStringLiteral("This plugin does not support")) &&
        !message.startsWith(QStringLiteral("QStandardPaths:"))) {
        qtWarnings().push_back(message.toStdString());
        if (qEnvironmentVariableIsSet("QUILLORA_TOUR_ABORT_ON_WARNING")) {
            std::abort();
        }
    }
}

template <class Widget>
Widget* shownWindowWith()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) {
            continue;
        }
        // The views have no meta objects of their own: findChild would take any widget.
        if (auto* found = dynamic_cast<Widget*>(window)) {
            return found;
        }
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (auto* found = dynamic_cast<Widget*>(child)) {
                return found;
            }
        }
    }
    return nullptr;
}

QWidget* topLevelOf(QWidget* widget) { return widget != nullptr ? widget->window() : nullptr; }

class ScreenTourTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ensureQtWidgetsApplication();
        // The desktop's palette is light, whatever an earlier test left: the theme setting alone
        // makes a window dark.
        previousPalette = QApplication::palette();
        QApplication::setPalette(MenuColors::palette(ColorScheme::light));
        qtWarnings().clear();
        previousHandler = qInstallMessageHandler(&recordQtWarning);
        platform.windowSystemOverride = &windows;
        // Every model download fails as it does without a network: the host is not found.
        platform.downloadSessionMakerOverride = [this](const platform::URLSessionConfiguration&,
                                                       std::shared_ptr<platform::URLSessionDownloadDelegate> delegate) {
            sessions.push_back(
                std::make_shared<ScriptedDownloadSession>(platform.folder.path() / "downloads", std::move(delegate)));
            return sessions.back();
        };
        platform.standard.set("quilloraAppearanceTheme", GetParam());
        app.emplace(platform.appDependencies());
        sceneForms.emplace(platform.urlOpener);
        QtQuilloraScenePresenter::Forms forms = sceneForms->forms();
        forms.hasSystemTray = [] { return false; };
        scene.emplace(std::move(forms));
        scene->present(app->body());
        app->appDelegate()->applicationDidFinishLaunching();
        settle();
    }

    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->hide();
        }
        scene.reset();
        sceneForms.reset();
        app->appDelegate()->applicationWillTerminate();
        app.reset();
        executor.runUntilIdle();
        settleQtEvents();
        qInstallMessageHandler(previousHandler);
        QApplication::setPalette(previousPalette);
    }

    const AppDelegate::Services& services() const { return app->appDelegate()->services(); }

    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            settleQtEvents();
            executor.advance(0.5);
        }
        settleQtEvents();
    }

    // Saves the window's picture and collects what is wrong on it; a window that scrolls is
    // photographed again scrolled to its end ("<name>-end").
    void photograph(QWidget* window, const std::string& name)
    {
        ASSERT_NE(window, nullptr) << name;
        photographAsShown(window, name);
        std::vector<QScrollBar*> scrolled;
        for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
            QScrollBar* bar = area->verticalScrollBar();
            if (area->window() == window && area->isVisibleTo(window) && bar->maximum() > 0) {
                bar->setValue(bar->maximum());
                scrolled.push_back(bar);
            }
        }
        if (!scrolled.empty()) {
            photographAsShown(window, name + "-end");
            for (QScrollBar* bar : scrolled) {
                bar->setValue(0);
            }
            settle();
        }
    }

    void photographAsShown(QWidget* window, const std::string& name)
    {
        settle();
        const QImage picture = windowPicture(*window);
        const std::string ratio = picture.devicePixelRatio() > 1.5 ? "@2x" : "@1x";
        saveScreenshot(picture, "tour-" + name + "-" + GetParam() + ratio);
        for (ScreenDefect defect : visualDefects(*window, picture)) {
            defect.where = name + ": " + defect.where;
            visual.push_back(std::move(defect));
        }
        for (ScreenDefect defect : wordDefects(*window)) {
            defect.where = name + ": " + defect.where;
            words.push_back(std::move(defect));
        }
    }

    // Fails every download that runs, as a computer without a network does, mirrors included.
    void failDownloadsOffline()
    {
        for (std::size_t done = 0; done < sessions.size(); ++done) {
            sessions[done]->fail(platform::URLError(platform::URLError::Code::cannotFindHost));
            settle();
        }
    }

    void tourTheWindows()
    {
        // The tray's stand-in window at first launch, in both forms of the menu.
        services().suggestionSettings->setMenuBarDisplayMode(MenuBarDisplayMode::minimal);
        photograph(topLevelOf(scene->window()), "tray-window-compact");
        services().suggestionSettings->setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
        photograph(topLevelOf(scene->window()), "tray-window-detailed");

        // Onboarding, page by page, the engine page also after a download failed offline.
        auto* welcome = shownWindowWith<WelcomeViewWidget>();
        ASSERT_NE(welcome, nullptr) << "onboarding is shown at first launch";
        photograph(welcome->window(), "onboarding-1-welcome");
        welcome->view().startSetup();
        photograph(welcome->window(), "onboarding-2-permissions");
        welcome->view().goForward();
        services().suggestionSettings->setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
        photograph(welcome->window(), "onboarding-3-engine");
        auto* catalogue = dynamic_cast<DownloadableModelCatalogWidget*>(welcome->enginePage()->catalogueView());
        ASSERT_NE(catalogue, nullptr);
        ASSERT_FALSE(catalogue->rows().empty());
        catalogue->rows().front()->actionButton()->click();
        settle();
        failDownloadsOffline();
        photograph(welcome->window(), "onboarding-3-engine-offline");
        welcome->view().goBack();
        welcome->view().goForward();
        services().suggestionSettings->setSelectedEngine(SuggestionEngineKind::openAICloud);
        welcome->view().goForward();
        photograph(welcome->window(), "onboarding-4-ready");
        welcome->view().finish();
        settle();

        // The permission reminder.
        services().welcomeCoordinator->showPermissionReminder();
        settle();
        photograph(topLevelOf(services().welcomeCoordinator->permissionReminderWindow()
                                  ? QtWindowSystem::widget(*services().welcomeCoordinator->permissionReminderWindow())
                                  : nullptr),
                   "permission-reminder");

        // Settings, every tab, and the release notes.
        services().settingsCoordinator->openSettings();
        settle();
        auto* settings = shownWindowWith<SettingsViewWidget>();
        ASSERT_NE(settings, nullptr);
        for (const SettingsTab tab : allCases<SettingsTab>) {
            settings->view().selectTab(tab);
            photograph(settings->window(), "settings-" + std::string(toRawValue(tab)));
        }
        settings->view().showChangelog();
        settle();
        photograph(settings->changelogSheet(), "settings-whats-new");
        settings->view().dismissChangelog();
    }

    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    const foundation::ProcessInfo::Override process{{{}, {"quillora"}}};
    SimulatedAppPlatform platform{executor};
    platform::InMemoryDesktopAppearance appearance;
    const platform::DesktopAppearance::Install appearanceInstall{appearance};
    platform::RecordingWindowAppearance windowAppearance;
    const platform::WindowAppearance::Install windowAppearanceInstall{windowAppearance};
    QtWindowSystem windows{platform.standard, QtHostedViews::makeWidget};
    std::vector<std::shared_ptr<ScriptedDownloadSession>> sessions;
    std::optional<QuilloraApp> app;
    std::optional<MenuBarSceneForms> sceneForms;
    std::optional<QtQuilloraScenePresenter> scene;
    QtMessageHandler previousHandler = nullptr;
    QPalette previousPalette;
    std::vector<ScreenDefect> visual;
    std::vector<ScreenDefect> words;
};

TEST_P(ScreenTourTest, EveryWindowAndTabShowsNoBlackAreaNoCutTextAndReadableColours)
{
    tourTheWindows();
    EXPECT_TRUE(visual.empty()) << describe(visual);
    EXPECT_EQ(qtWarnings(), std::vector<std::string>{}) << "Qt warned while the windows were drawn";
}

TEST_P(ScreenTourTest, NoWindowUsesTheWordsOfAnotherDesktop)
{
    tourTheWindows();
    EXPECT_TRUE(words.empty()) << describe(words);
}

INSTANTIATE_TEST_SUITE_P(Themes, ScreenTourTest, ::testing::Values("light", "dark"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace screentour
}  // namespace quillora::testing
