#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

#include "app/views/QtApplicationObject.h"
#include "app/views/QtQuilloraScenePresenter.h"
#include "app/views/QuilloraSceneWindow.h"
#include "menubar/views/MenuBarStatusLabelViewWidget.h"
#include "support/MenuBarServicesFixture.h"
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
