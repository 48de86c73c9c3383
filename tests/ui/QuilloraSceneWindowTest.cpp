#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "app/views/QtApplicationObject.h"
#include "app/views/QtQuilloraScenePresenter.h"
#include "app/views/QuilloraSceneWindow.h"
#include "menubar/views/MenuBarStatusLabelViewWidget.h"
#include "menubar/views/MenuBarViewWidget.h"
#include "platform/sim/InMemoryDesktopAppearance.h"
#include "support/MenuBarServicesFixture.h"
#include "support/MenuBarViewFixture.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora::testing {
namespace {

class QuilloraSceneWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureQtWidgetsApplication();
        services.settings.setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
    }

    // A presenter whose content is a plain label and which counts the scenes its tray form got.
    std::unique_ptr<QtQuilloraScenePresenter> presenter(std::optional<bool> hasSystemTray, bool withTrayForm)
    {
        QtQuilloraScenePresenter::Forms forms{.makeContent = [](const QuilloraScene&) -> std::unique_ptr<QWidget> {
            auto content = std::make_unique<QLabel>(QStringLiteral("Autocomplete is on.\nSettings…\nQuit Quillora"));
            content->setMinimumSize(260, 120);
            return content;
        }};
        if (withTrayForm) {
            forms.makeTrayItem = [this](const QuilloraScene& scene) {
                trayLabelMode = scene.label().suggestionSettings.menuBarDisplayMode.value();
                return std::make_shared<int>(0);
            };
        }
        if (hasSystemTray) {
            forms.hasSystemTray = [answer = *hasSystemTray] { return answer; };
        }
        return std::make_unique<QtQuilloraScenePresenter>(std::move(forms));
    }

    QuilloraScene scene()
    {
        return {.label = [this] { return services.sources(); }, .content = nullptr};
    }

    MenuBarServicesFixture services;
    std::optional<MenuBarDisplayMode> trayLabelMode;
};

TEST_F(QuilloraSceneWindowTest, WithoutATrayTheSceneIsAWindowWithTheLabelAboveTheContent)
{
    // The offscreen platform has no system tray: Qt's own answer chooses the window.
    for (const auto& [hasSystemTray, withTrayForm] :
         {std::pair{std::optional<bool>{}, true}, std::pair{std::optional<bool>{false}, true},
          std::pair{std::optional<bool>{true}, false}}) {
        auto shown = presenter(hasSystemTray, withTrayForm);
        ASSERT_EQ(shown->present(scene()), QuilloraSceneForm::window);
        QuilloraSceneWindow* window = shown->window();
        ASSERT_NE(window, nullptr);
        settleQtEvents();
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillora"));
        EXPECT_FALSE(trayLabelMode.has_value());

        auto* label = dynamic_cast<MenuBarStatusLabelViewWidget*>(window->label());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->view().status().kind, MenuBarStatusKind::ready);
        EXPECT_EQ(label->trayToolTip().toStdString(), label->view().content().tooltip);
        EXPECT_LE(label->geometry().bottom(), window->content()->geometry().top());
        const QMargins margins = window->layout()->contentsMargins();
        EXPECT_EQ(margins.left(), window->style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, window));
        EXPECT_EQ(margins.top(), window->style()->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, window));
        EXPECT_EQ(window->content()->geometry().top() - label->geometry().bottom() - 1,
                  window->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, window));

        // It is no popover: the update check's search for one must not find it.
        for (const platform::ApplicationWindowInfo& info : QtApplicationObject().windows()) {
            EXPECT_EQ(info.className.find("StatusItem"), std::string::npos) << info.className;
        }
    }
}

TEST_F(QuilloraSceneWindowTest, TheCloseButtonMinimisesTheWindowAndEndsNothing)
{
    auto shown = presenter(false, false);
    shown->present(scene());
    QuilloraSceneWindow* window = shown->window();
    settleQtEvents();
    bool quitRequested = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quitRequested = true; });

    EXPECT_FALSE(window->close());
    settleQtEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMinimized));
    EXPECT_FALSE(quitRequested);
}

TEST_F(QuilloraSceneWindowTest, TheApplicationObjectEndsTheProgramWhileTheWindowIsOpen)
{
    auto shown = presenter(false, false);
    shown->present(scene());
    QTimer::singleShot(0, [] { QtApplicationObject().terminate(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(shown->window()->isVisible());
}

TEST_F(QuilloraSceneWindowTest, WithATrayTheTrayFormGetsTheSceneAndNoWindowOpens)
{
    auto shown = presenter(true, true);
    EXPECT_EQ(shown->present(scene()), QuilloraSceneForm::trayItem);
    EXPECT_EQ(trayLabelMode, MenuBarDisplayMode::detailed);
    EXPECT_EQ(shown->window(), nullptr);

    // A tray that refuses the item leaves the window.
    QtQuilloraScenePresenter refused({.makeContent = [](const QuilloraScene&) { return std::make_unique<QWidget>(); },
                                      .makeTrayItem = [](const QuilloraScene&) { return std::shared_ptr<void>(); },
                                      .hasSystemTray = [] { return true; }});
    EXPECT_EQ(refused.present(scene()), QuilloraSceneForm::window);
    EXPECT_NE(refused.window(), nullptr);
}

// The window as the desktop shows it: its backing store, not a fresh rendering of its widgets.
QImage onScreen(QWidget& window)
{
    settleQtEvents();
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The program's window without a tray, over the real menu: the label in the detailed mode.
struct MenuSceneWindow {
    explicit MenuSceneWindow(MenuBarViewFixture& fixture) : view(fixture.makeView())
    {
        presenter = std::make_unique<QtQuilloraScenePresenter>(
            QtQuilloraScenePresenter::Forms{.makeContent = [this](const QuilloraScene&) -> std::unique_ptr<QWidget> {
                                                return std::make_unique<MenuBarViewWidget>(*view);
                                            },
                                            .hasSystemTray = [] { return false; }});
        presenter->present({.label = [&fixture] { return fixture.sources(); }, .content = nullptr});
        window()->move(40, 40);
    }

    QuilloraSceneWindow* window() const { return presenter->window(); }
    auto* label() const { return dynamic_cast<MenuBarStatusLabelViewWidget*>(window()->label()); }

    std::unique_ptr<MenuBarView> view;
    std::unique_ptr<QtQuilloraScenePresenter> presenter;
};

TEST_F(QuilloraSceneWindowTest, TheLabelIsRedrawnCleanlyOnEveryStatusChange)
{
    platform::InMemoryDesktopAppearance appearance;
    const platform::DesktopAppearance::Install appearanceInstall(appearance);
    MenuBarViewFixture changing;
    changing.settings.setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
    MenuSceneWindow shown(changing);
    settleQtEvents();
    // An ordinary window: it keeps its frame and its background (the menu's own popover form is
    // frameless and translucent, but this window shows the label above it).
    EXPECT_FALSE(shown.window()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(shown.window()->testAttribute(Qt::WA_TranslucentBackground));
    const QSize size = shown.window()->size();
    EXPECT_LE(shown.label()->geometry().bottom(), shown.window()->content()->geometry().top());
    const QRect labelFrame = shown.label()->geometry();

    const auto publish = [&](RuntimeBootstrapState state, const char* word) {
        changing.runtimeState.set(std::move(state));
        changing.executor.runUntilIdle();
        ASSERT_EQ(shown.label()->badge()->text().toStdString(), word);
        settleQtEvents();
        // The label keeps its place and height whatever the menu below it does.
        EXPECT_EQ(shown.label()->geometry(), QRect(labelFrame.topLeft(), shown.label()->sizeHint())) << word;
    };
    publish(RuntimeBootstrapState::idle(), "READY");
    publish(RuntimeBootstrapState::failed("The model file is damaged."), "FAILED");
    (void)onScreen(*shown.window());
    publish(RuntimeBootstrapState::idle(), "READY");
    const QImage after = onScreen(*shown.window());
    EXPECT_EQ(shown.window()->size(), size);

    MenuBarViewFixture fresh;
    fresh.settings.setMenuBarDisplayMode(MenuBarDisplayMode::detailed);
    MenuSceneWindow freshWindow(fresh);
    const QImage expected = onScreen(*freshWindow.window());
    saveScreenshot(after, "scene-window-ready-after-failed");
    saveScreenshot(expected, "scene-window-ready-fresh");
    ASSERT_EQ(after.size(), expected.size());
    // The label's row, where stale words would show, is pixel for pixel the fresh one; so is the
    // whole window.
    const QRect row(0, 0, after.width(), shown.window()->content()->geometry().top());
    EXPECT_EQ(after.copy(row), expected.copy(row));
    EXPECT_EQ(after, expected);
}

TEST_F(QuilloraSceneWindowTest, Screenshots)
{
    for (const bool dark : {false, true}) {
        auto shown = presenter(false, false);
        shown->present(scene());
        QuilloraSceneWindow* window = shown->window();
        window->setPalette(schemePalette(dark));
        window->adjustSize();
        settleQtEvents();
        checkScreenshots(*window, std::string("scene-window-") + (dark ? "dark" : "light"));
    }
}

}  // namespace
}  // namespace quillora::testing
