#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/composition/SettingsCoordinator.h"
#include "app/composition/WelcomeCoordinator.h"
#include "app/views/QtApplicationObject.h"
#include "app/views/QtWindowSystem.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/InMemoryDesktopAppearance.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

class QtWindowSystemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtWidgetsApplication(); }

    void SetUp() override
    {
        defaults_.set(WelcomeCoordinator::onboardingCompletedKey, true);
        welcome_ = WelcomeCoordinator::create(
            {}, {.windowSystem = windows_, .application = application_, .userDefaults = defaults_});
        settings_ = SettingsCoordinator::create(
            {}, {.windowSystem = windows_, .application = application_, .isOnboardingCompleted = [] { return true; }});
    }
    void TearDown() override
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->close();
        }
        testing::settleQtEvents();
    }

    foundation::VirtualTimeExecutor executor_;
    // The hosted views (onboarding, reminder, settings) read the desktop's scheme and preferences.
    platform::InMemoryDesktopAppearance appearance_;
    platform::DesktopAppearance::Install appearanceInstall_{appearance_};
    platform::InMemoryUserDefaults defaults_;
    QtWindowSystem windows_{defaults_};
    QtApplicationObject application_;
    std::shared_ptr<WelcomeCoordinator> welcome_;
    std::shared_ptr<SettingsCoordinator> settings_;
};

TEST_F(QtWindowSystemTest, TheThreeWindowsOpenWithTheirTitlesAndSizesAndRender)
{
    settings_->openSettings();
    welcome_->showWelcome();
    welcome_->showPermissionReminder();
    testing::settleQtEvents();

    struct Expected {
        std::shared_ptr<platform::Window> window;
        const char* title;
        QSize size;
        QSize minimum;
        const char* artefact;
    };
    const std::vector<Expected> expected = {
        {settings_->settingsWindow(), "Quillora Settings", {800, 620}, {780, 560}, "settings-window"},
        {welcome_->welcomeWindow(), "Welcome to Quillora", {820, 700}, {820, 700}, "welcome-window"},
        {welcome_->permissionReminderWindow(), "Quillora — Permissions", {540, 420}, {540, 420}, "reminder-window"},
    };
    for (const Expected& window : expected) {
        SCOPED_TRACE(window.title);
        ASSERT_NE(window.window, nullptr);
        QWidget* widget = QtWindowSystem::widget(*window.window);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_TRUE(widget->isWindow());
        EXPECT_EQ(widget->windowTitle().toStdString(), window.title);
        // A window of fixed size grows to what its content needs, so that no text is cut.
        const QWidget* content = widget->layout()->itemAt(0)->widget();
        const bool fixed = widget->minimumSize() == widget->maximumSize();
        const QSize size = fixed ? window.size.expandedTo(content->minimumSizeHint()) : window.size;
        EXPECT_EQ(widget->size(), size);
        EXPECT_EQ(widget->minimumSize(), fixed ? size : window.minimum);
        EXPECT_EQ(window.window->contentLayoutRect().width, size.width());
        testing::checkScreenshots(*widget, window.artefact);
    }
    EXPECT_EQ(application_.activationPolicy(), platform::ActivationPolicy::regular);
}

TEST_F(QtWindowSystemTest, FramesConvertAndTheResizeMovesTheWindow)
{
    welcome_->showWelcome();
    testing::settleQtEvents();
    const std::shared_ptr<platform::Window> window = welcome_->welcomeWindow();
    window->setFrame({100, 80, 700, 500}, true, false);
    EXPECT_EQ(window->frame(), (foundation::Rect{100, 80, 700, 500}));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(QtWindowSystem::widget(*window)->frameGeometry(), QRect(100, screen.height() - 80 - 500, 700, 500));

    welcome_->resizeWelcomeWindow({650, 450});
    EXPECT_EQ(window->contentLayoutRect().width, 650);
    EXPECT_EQ(window->contentLayoutRect().height, 450);
}

TEST_F(QtWindowSystemTest, TheSettingsFrameSavedOnCloseIsRestored)
{
    settings_->openSettings();
    testing::settleQtEvents();
    settings_->settingsWindow()->setFrame({40, 60, 900, 700}, false, false);
    // The close button, as the window manager sends it.
    QtWindowSystem::widget(*settings_->settingsWindow())->close();
    testing::settleQtEvents();
    EXPECT_EQ(settings_->settingsWindow(), nullptr);
    EXPECT_EQ(defaults_.stringValue("NSWindow Frame QuilloraSettingsWindow"), "40 60 900 700");

    settings_->openSettings();
    testing::settleQtEvents();
    EXPECT_EQ(settings_->settingsWindow()->frame(), (foundation::Rect{40, 60, 900, 700}));
}

TEST_F(QtWindowSystemTest, ApplicationObjectListsOrdersOutAndTerminates)
{
    class QuilloraStatusItemPopup final : public QLabel {};
    QuilloraStatusItemPopup popup;
    popup.setText(QStringLiteral("popup"));
    popup.show();
    settings_->openSettings();
    testing::settleQtEvents();

    std::vector<platform::ApplicationWindowInfo> visible;
    for (const platform::ApplicationWindowInfo& window : application_.windows()) {
        if (window.isVisible) {
            visible.push_back(window);
        }
    }
    ASSERT_EQ(visible.size(), 2u);
    const auto popupInfo = std::ranges::find(visible, QtApplicationObject::identifier(popup),
                                             &platform::ApplicationWindowInfo::identifier);
    ASSERT_NE(popupInfo, visible.end());
    EXPECT_NE(popupInfo->className.find("QLabel"), std::string::npos);

    application_.orderOut(popupInfo->identifier);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_TRUE(QtWindowSystem::widget(*settings_->settingsWindow())->isVisible());

    QTimer::singleShot(0, [this] { application_.terminate(); });
    EXPECT_EQ(QApplication::exec(), 0);
}

}  // namespace
}  // namespace quillora
