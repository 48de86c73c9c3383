#include "menubar/guidance/PermissionGuidanceController.h"
#include "menubar/guidance/views/GuidancePainters.h"
#include "menubar/guidance/views/PermissionDragSourceViewWidget.h"
#include "menubar/guidance/views/PermissionOverlayContentViewWidget.h"
#include "menubar/guidance/views/PermissionOverlayPanel.h"
#include "menubar/views/LineLimitedLabel.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "overlay/views/QtScreenGeometry.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "support/SimulatedDesktopFixture.h"

#include "QtWidgetsApplicationForTests.h"
#include "WidgetScreenshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quillora {
namespace {

using Kind = QuilloraPermissionKind;
using State = PermissionDragSourceView::DragState;

const PermissionHostApp host{"Quillora", "file:///opt/Quillora%20Beta/Quillora.AppImage", {"WelcomeAppIcon", {48, 48}}};

class PermissionGuidanceViewsTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureQtWidgetsApplication(); }
};

TEST_F(PermissionGuidanceViewsTest, ThePanelCarriesTheTaskTheInstructionTheCardAndDismiss)
{
    const std::vector<std::pair<Kind, QString>> instructions = {
        {Kind::inputMonitoring, "X11 gives Quillora key access without a prompt: use an X11 session."},
        {Kind::accessibility, "Turn on the accessibility bus for Quillora, then restart open apps."},
        {Kind::screenRecording, "X11 gives Quillora screen access unprompted: use an X11 session."},
    };
    for (const auto& [kind, instruction] : instructions) {
        PermissionOverlayPanel panel(host, kind, [] {});
        EXPECT_EQ(panel.size(), QSize(580, 134));
        const Qt::WindowFlags flags = panel.windowFlags();
        for (const Qt::WindowType flag :
             {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus}) {
            EXPECT_TRUE(flags.testFlag(flag)) << flag;
        }
        EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
        EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_FALSE(panel.testAttribute(Qt::WA_TransparentForMouseEvents));

        PermissionOverlayContentViewWidget& content = *panel.content();
        EXPECT_EQ(content.titleLabel()->text(), "Add Quillora access");
        EXPECT_EQ(content.instructionLabel()->text(), instruction);
        EXPECT_EQ(content.instructionLabel()->maximumLines(), 1);
        EXPECT_EQ(content.instructionLabel()->shownLines(content.instructionLabel()->width()).join('|').toStdString(),
                  instruction.toStdString())
            << "cut off at " << content.instructionLabel()->width();
        EXPECT_EQ(content.dismissButton()->accessibleName(), "Dismiss");
        const QRect card = content.accessCard()->geometry();
        EXPECT_EQ(card.left(), 20);
        EXPECT_EQ(content.width() - 1 - card.right(), 20);
        EXPECT_EQ(card.height(), 56);
        EXPECT_GE(card.top(), content.instructionLabel()->geometry().bottom() + 14);
        EXPECT_LE(card.bottom(), content.height() - 1);
    }
}

TEST_F(PermissionGuidanceViewsTest, TheStepsFormSaysWhatToDoInWholeLinesWhereTheCardStood)
{
    const std::vector<std::pair<Kind, QStringList>> cases = {
        {Kind::accessibility,
         {"Quillora asked this session's accessibility bus to turn on; none answered.",
          "Install at-spi2-core, then sign out and in so the session starts the bus.",
          "Ask for access here again, then restart the apps that were already open."}},
        {Kind::inputMonitoring,
         {"X11 gives key access without a prompt; this session's display gives none.",
          "Sign out, choose an X11 (Xorg) session at the login screen, and sign in.",
          "Quillora then reads keys at once: there is no list to add it to."}},
        {Kind::screenRecording,
         {"X11 gives screen access without a prompt; this session's display gives none.",
          "Sign out, choose an X11 (Xorg) session at the login screen, and sign in.",
          "Screen access is optional: autocomplete works without it."}},
    };
    for (const auto& [kind, steps] : cases) {
        SCOPED_TRACE(std::string(toRawValue(kind)));
        std::unique_ptr<PermissionOverlayWindow> window = PermissionOverlayPanel::factory()(host, kind, [] {});
        PermissionOverlayPanel& panel = *PermissionOverlayPanel::panel(*window);
        PermissionOverlayContentViewWidget& content = *panel.content();
        const QRect cardPlace = content.accessCard()->geometry();
        window->setForm(PermissionOverlayForm::steps);
        window->setFrame({100, 200, 580, 152}, false);
        EXPECT_EQ(panel.size(), QSize(580, 152));
        EXPECT_EQ(content.size(), QSize(580, 152));
        EXPECT_EQ(content.form(), PermissionOverlayForm::steps);
        EXPECT_TRUE(content.accessCard()->isHidden()) << "no card to drag where no list takes it";
        EXPECT_FALSE(content.stepsView()->isHidden());
        EXPECT_EQ(content.titleLabel()->text(), "Add Quillora access");
        EXPECT_FALSE(content.instructionLabel()->text().isEmpty());

        // In the card's place, 18 taller, inside the panel.
        const QRect block = content.stepsView()->geometry();
        EXPECT_EQ(block.topLeft(), cardPlace.topLeft());
        EXPECT_EQ(block.width(), cardPlace.width());
        EXPECT_EQ(block.height(), 74);
        EXPECT_LE(block.bottom(), content.height() - 1);
        // Every step on its one line, none cut off, each inside the block and below the last.
        int lastBottom = -1;
        for (int index = 0; index < 3; ++index) {
            const LineLimitedLabel& label = *content.stepLabels()[static_cast<std::size_t>(index)];
            EXPECT_EQ(label.text().toStdString(), steps[index].toStdString());
            EXPECT_EQ(label.shownLines(label.width()).join('|').toStdString(), steps[index].toStdString())
                << "cut off at " << label.width();
            EXPECT_TRUE(content.stepsView()->rect().contains(label.geometry())) << index;
            EXPECT_GT(label.geometry().top(), lastBottom);
            lastBottom = label.geometry().bottom();
        }
        EXPECT_EQ(content.stepsView()->accessibleDescription().toStdString(), steps.join('\n').toStdString());

        // Back over a settings window: the card, at the card's size.
        window->setForm(PermissionOverlayForm::accessCard);
        window->setFrame({100, 200, 580, 134}, false);
        EXPECT_EQ(panel.size(), QSize(580, 134));
        EXPECT_FALSE(content.accessCard()->isHidden());
        EXPECT_TRUE(content.stepsView()->isHidden());
    }
}

TEST_F(PermissionGuidanceViewsTest, YUpFramesBecomeQtGeometryAndTheFocusStaysWhereItWas)
{
    QWidget focused;
    focused.setGeometry(50, 50, 200, 100);
    focused.show();
    focused.activateWindow();
    testing::settleQtEvents();
    ASSERT_EQ(QGuiApplication::focusWindow(), focused.windowHandle());

    std::unique_ptr<PermissionOverlayWindow> window =
        PermissionOverlayPanel::factory()(host, Kind::accessibility, [] {});
    PermissionOverlayPanel* panel = PermissionOverlayPanel::panel(*window);
    ASSERT_NE(panel, nullptr);
    const foundation::Rect frame{100, 200, 580, 134};
    window->setFrame(frame, true);
    window->setAlphaValue(0.9);
    window->orderFrontRegardless();
    testing::settleQtEvents();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), qtGeometryOfYUpFrame(frame).toAlignedRect());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(panel->geometry(), QRect(screen.left() + 100, screen.top() + screen.height() - 334, 580, 134));
    EXPECT_EQ(QGuiApplication::focusWindow(), focused.windowHandle());

    window->setFrameOrigin({300, 100});
    testing::settleQtEvents();
    EXPECT_EQ(panel->geometry(), QRect(screen.left() + 300, screen.top() + screen.height() - 234, 580, 134));
    window->orderOut();
    testing::settleQtEvents();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), focused.windowHandle());
}

TEST_F(PermissionGuidanceViewsTest, TheDragCarriesOneFileURLCopyOnlyAndEndsDroppedOrRetry)
{
    PermissionDragSourceViewWidget card(host);
    card.resize(540, 56);
    QDrag* drag = card.makeDrag({10, 10});
    ASSERT_NE(drag->mimeData(), nullptr);
    const QList<QUrl> urls = drag->mimeData()->urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_TRUE(urls[0].isLocalFile());
    EXPECT_EQ(urls[0].toLocalFile(), "/opt/Quillora Beta/Quillora.AppImage");
    EXPECT_FALSE(drag->pixmap().isNull());
    EXPECT_EQ(PermissionDragSourceViewWidget::dragAction, Qt::CopyAction);
    delete drag;

    struct Step {
        Qt::DropAction action;
        State after;
    };
    for (const Step& step : {Step{Qt::IgnoreAction, State::retry}, Step{Qt::CopyAction, State::dropped},
                             Step{Qt::MoveAction, State::retry}}) {
        card.dragBegan();
        EXPECT_EQ(card.view().dragState(), State::dragging);
        EXPECT_TRUE(card.rowView()->isHidden());
        card.dragEnded(step.action);
        EXPECT_EQ(card.view().dragState(), step.after);
        EXPECT_FALSE(card.rowView()->isHidden());
    }

    // Light and dark while in retry: the texts stay, the border follows the scheme.
    for (const bool dark : {true, false}) {
        card.setPalette(testing::schemePalette(dark));
        EXPECT_EQ(card.view().presentation().badge, "Retry");
        const QColor border =
            guidanceColor(PermissionDragSourceView::appearance(colorScheme(card.rowView()->palette())).rowBorder,
                          card.rowView()->palette());
        EXPECT_EQ(border, dark ? QColor::fromRgbF(1, 1, 1, 0.22f) : QColor::fromRgbF(0, 0, 0, 0.15f));
    }
}

TEST_F(PermissionGuidanceViewsTest, DismissEndsTheGuidanceAndThePanelGoesAfterItsClick)
{
    testing::SimulatedDesktopFixture desktop;
    platform::SimulatedScreenCapture screenCapture{desktop.windowList};
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUrlOpener urls;
    desktop.accessibility.setTrusted(false);
    const auto settings = desktop.desktop.launch(
        {.name = "System Settings", .bundleIdentifier = "com.apple.systempreferences", .bundleLocation = "/usr/bin/x"});
    desktop.desktop.addWindow(settings, {.title = "Privacy", .frame = {100, 150, 900, 600}});
    desktop.desktop.activate(settings);
    desktop.executor.runUntilIdle();
    auto manager = PermissionManager::create({desktop.accessibility, desktop.eventTaps, screenCapture}, defaults);
    const std::size_t idleTimers = desktop.executor.pendingTimerCount();
    auto guidance = PermissionGuidanceController::create(manager,
                                                         {desktop.accessibility, desktop.eventTaps, screenCapture,
                                                          desktop.workspace, desktop.windowList, desktop.screens, urls,
                                                          PermissionOverlayPanel::factory()},
                                                         host);

    guidance->request(Kind::accessibility);
    ASSERT_NE(guidance->overlayController(), nullptr);
    const QPointer<PermissionOverlayPanel> panel =
        PermissionOverlayPanel::panel(*guidance->overlayController()->window());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());

    panel->content()->dismissButton()->click();
    EXPECT_EQ(guidance->activePermission(), std::nullopt);
    EXPECT_FALSE(guidance->isTracking());
    EXPECT_EQ(desktop.executor.pendingTimerCount(), idleTimers);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
}

TEST_F(PermissionGuidanceViewsTest, Screenshots)
{
    for (const bool dark : {false, true}) {
        for (const State state : {State::ready, State::dragging, State::dropped, State::retry}) {
            PermissionOverlayContentViewWidget content({host, Kind::inputMonitoring, [] {}});
            content.setPalette(testing::schemePalette(dark));
            PermissionDragSourceViewWidget& card = *content.accessCard();
            if (state != State::ready) {
                card.dragBegan();
                if (state != State::dragging) {
                    card.dragEnded(state == State::dropped ? Qt::CopyAction : Qt::IgnoreAction);
                }
            }
            const std::string name = std::string("permission-overlay-") + (dark ? "dark-" : "light-") +
                                     std::string(card.view().presentation().badge);
            testing::checkScreenshots(content, name);
        }
        for (const Kind kind : {Kind::accessibility, Kind::inputMonitoring, Kind::screenRecording}) {
            PermissionOverlayContentViewWidget content({host, kind, [] {}});
            content.setPalette(testing::schemePalette(dark));
            content.setForm(PermissionOverlayForm::steps);
            testing::checkScreenshots(content, std::string("permission-overlay-") + (dark ? "dark-" : "light-") +
                                                   "steps-" + std::string(toRawValue(kind)));
        }
    }
}

}  // namespace
}  // namespace quillora
