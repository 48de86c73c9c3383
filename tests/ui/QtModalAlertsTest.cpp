#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/views/QtModalAlerts.h"
#include "foundation/Continuation.h"
#include "foundation/Task.h"
#include "platform/linux/GLibMainExecutor.h"
#include "support/linux/MainContextWait.h"
#include "ui/QtWidgetsApplicationForTests.h"

namespace quillora {
namespace {

using foundation::Task;
using platform::ModalAlert;
using testing::waitUntil;

QStringList titles(const QMessageBox& box)
{
    QStringList titles;
    for (const QAbstractButton* button : box.buttons()) {
        titles << button->text();
    }
    return titles;
}

class QtModalAlertsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtWidgetsApplication(); }

    // The message box on the screen now, if any.
    static QMessageBox* visibleBox()
    {
        QMessageBox* box = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<QMessageBox*>(window); candidate && candidate->isVisible()) {
                box = candidate;
            }
        }
        return box;
    }

    // The message box of the alert that is open now, once it is on screen.
    static QMessageBox* openBox()
    {
        QMessageBox* box = nullptr;
        waitUntil([&] { return (box = visibleBox()) != nullptr; });
        return box;
    }

    platform::GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    const ModalAlert alert{.messageText = "Quillora switched to Low Power Mode",
                           .informativeText = "This computer is under thermal pressure.",
                           .buttons = {"Keep On", "Never Auto-Enable", "Third"}};
};

TEST_F(QtModalAlertsTest, ShowsTheAlertModallyAndReportsThePressedButtonWhileTheExecutorRuns)
{
    for (std::size_t pressed = 0; pressed < alert.buttons.size(); ++pressed) {
        SCOPED_TRACE(pressed);
        QtModalAlerts alerts;
        const Task<std::size_t> shown = alerts.runModal(alert);
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), alert.messageText);
        EXPECT_EQ(box->informativeText().toStdString(), alert.informativeText);
        EXPECT_EQ(titles(*box), (QStringList{"Keep On", "Never Auto-Enable", "Third"}));
        EXPECT_EQ(box->defaultButton(), box->buttons().front());

        // No nested event loop holds the executor while the alert is open.
        bool ran = false;
        executor.post([&] { ran = true; });
        EXPECT_TRUE(waitUntil([&] { return ran; }));
        EXPECT_FALSE(shown.isFinished());

        box->buttons()[static_cast<qsizetype>(pressed)]->click();
        ASSERT_TRUE(waitUntil([&] { return shown.isFinished(); }));
        EXPECT_EQ(shown.value(), pressed);
        EXPECT_TRUE(waitUntil([&] { return visibleBox() == nullptr; }));
    }
}

// A notice comes when the program decides, mostly while the user types in another application:
// it takes the keyboard (and blocks the application's windows) only when a window of the
// application already has it.
TEST_F(QtModalAlertsTest, ANoticeTakesTheKeyboardOnlyWhileTheApplicationHasIt)
{
    for (const bool applicationHasFocus : {false, true}) {
        SCOPED_TRACE(applicationHasFocus ? "a window of ours is active" : "another application is active");
        QWidget ours;
        if (applicationHasFocus) {
            ours.show();
            ours.activateWindow();
            ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() != nullptr; }));
        }
        QtModalAlerts alerts;
        const Task<std::size_t> shown = alerts.runModal(alert);
        QMessageBox* box = openBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowModality(), applicationHasFocus ? Qt::ApplicationModal : Qt::NonModal);
        EXPECT_EQ(box->testAttribute(Qt::WA_ShowWithoutActivating), !applicationHasFocus);
        box->buttons().front()->click();
        ASSERT_TRUE(waitUntil([&] { return shown.isFinished(); }));
    }
}

TEST_F(QtModalAlertsTest, ALoneButtonAnswersEscape)
{
    QtModalAlerts alerts;
    const Task<std::size_t> shown = alerts.runModal(
        {.messageText = "Quillora switched to a lighter model", .informativeText = "", .buttons = {"OK"}});
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->escapeButton(), box->buttons().front());
    EXPECT_EQ(box->defaultButton(), box->buttons().front());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &escape);
    ASSERT_TRUE(waitUntil([&] { return shown.isFinished(); }));
    EXPECT_EQ(shown.value(), 0U);
}

TEST_F(QtModalAlertsTest, AnAlertStillOpenWhenTheAlertsGoAwayFailsItsTaskInsteadOfHanging)
{
    std::optional<Task<std::size_t>> shown;
    {
        QtModalAlerts alerts;
        shown = alerts.runModal(alert);
        ASSERT_NE(openBox(), nullptr);
    }
    ASSERT_TRUE(waitUntil([&] { return shown->isFinished(); }));
    EXPECT_THROW(shown->value(), foundation::AbandonedContinuationError);
    EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
}

TEST_F(QtModalAlertsTest, ActivationBringsTheAlertToTheFront)
{
    QtModalAlerts alerts;
    alerts.activateIgnoringOtherApps();  // nothing on screen yet: no effect, no failure
    const Task<std::size_t> shown = alerts.runModal(alert);
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(waitUntil([&] { return box->isActiveWindow(); }));
    alerts.activateIgnoringOtherApps();
    EXPECT_TRUE(box->isActiveWindow());
    box->buttons().front()->click();
    ASSERT_TRUE(waitUntil([&] { return shown.isFinished(); }));
}

}  // namespace
}  // namespace quillora
