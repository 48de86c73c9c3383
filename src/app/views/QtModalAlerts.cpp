#include "app/views/QtModalAlerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "app/views/QtApplicationObject.h"
#include "foundation/Continuation.h"

namespace quillora {

// The message boxes on screen, so that the destructor can close them.
struct QtModalAlerts::OpenBoxes {
    std::vector<QPointer<QMessageBox>> boxes;

    void forget(QMessageBox* box)
    {
        std::erase_if(boxes, [box](const QPointer<QMessageBox>& open) { return open.isNull() || open == box; });
    }
};

namespace {

// Whether one of the application's windows holds the keyboard: the user is working with the
// application, and a notice may take the keyboard from it.
bool applicationHasFocus() { return QGuiApplication::focusWindow() != nullptr; }

QMessageBox* makeBox(const platform::ModalAlert& alert)
{
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QApplication::applicationDisplayName());
    box->setText(QString::fromStdString(alert.messageText));
    box->setInformativeText(QString::fromStdString(alert.informativeText));
    for (const std::string& title : alert.buttons) {
        // One role for all keeps the given order in every style's button layout.
        box->addButton(QString::fromStdString(title), QMessageBox::AcceptRole);
    }
    if (alert.buttons.empty()) {
        box->addButton(QMessageBox::Ok);
    }
    const QList<QAbstractButton*> buttons = box->buttons();
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    if (buttons.size() == 1) {
        box->setEscapeButton(buttons.front());
    }
    return box;
}

}  // namespace

QtModalAlerts::QtModalAlerts() : open_(std::make_shared<OpenBoxes>()) {}

QtModalAlerts::~QtModalAlerts()
{
    for (const QPointer<QMessageBox>& box : open_->boxes) {
        delete box.data();
    }
}

void QtModalAlerts::activateIgnoringOtherApps()
{
    // A notice comes when the program decides, often while the user types in another
    // application: it never takes the keyboard from there.
    if (applicationHasFocus()) {
        QtApplicationObject::bringWindowsToFront();
    }
}

foundation::Task<std::size_t> QtModalAlerts::runModal(platform::ModalAlert alert)
{
    return show(open_, std::move(alert));
}

foundation::Task<std::size_t> QtModalAlerts::show(std::weak_ptr<OpenBoxes> weakOpen, platform::ModalAlert alert)
{
    const std::shared_ptr<OpenBoxes> open = weakOpen.lock();
    if (!open) {
        throw foundation::AbandonedContinuationError();
    }
    QMessageBox* box = makeBox(alert);
    open->boxes.emplace_back(box);
    co_return co_await foundation::withContinuation<std::size_t>(
        [box, weakOpen](foundation::Continuation<std::size_t> continuation) {
            QObject::connect(box, &QMessageBox::buttonClicked, box, [box, continuation](QAbstractButton* button) {
                const QList<QAbstractButton*> buttons = box->buttons();
                const auto pressed = std::find(buttons.begin(), buttons.end(), button);
                continuation.resume(pressed == buttons.end() ? 0 : static_cast<std::size_t>(pressed - buttons.begin()));
            });
            // Closed another way than by a button (only possible where a button answers
            // Escape, and then Qt reports that button first): the default button counts.
            QObject::connect(box, &QMessageBox::finished, box, [box, continuation, weakOpen](int) {
                continuation.resume(0);
                if (const auto open = weakOpen.lock()) {
                    open->forget(box);
                }
            });
            // Not open(): it would make the box modal to its (absent) parent window only. Shown
            // in front, but given the keyboard only when the application already has it: the
            // user clicks a notice that came up while they typed elsewhere.
            // Qt activates an application-modal window when it shows it, so such a notice is not
            // modal: nothing of the application is in use that it would need to block.
            const bool takesFocus = applicationHasFocus();
            box->setWindowModality(takesFocus ? Qt::ApplicationModal : Qt::NonModal);
            box->setAttribute(Qt::WA_ShowWithoutActivating, !takesFocus);
            box->show();
            box->raise();
            if (takesFocus) {
                box->activateWindow();
            }
        });
}

}  // namespace quillora
