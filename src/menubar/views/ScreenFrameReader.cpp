#include "menubar/views/ScreenFrameReader.h"

#include <QEvent>
#include <QWidget>

#include "foundation/MainExecutor.h"
#include "overlay/views/QtScreenGeometry.h"

namespace quillora {

ScreenFrameReader::ScreenFrameReader(QWidget* button, Write write)
    : QObject(button), button_(button), write_(std::move(write))
{
    button_->installEventFilter(this);
    followWindow();
}

ScreenFrameReader::~ScreenFrameReader()
{
    if (window_ && window_ != button_) {
        window_->removeEventFilter(this);
    }
}

void ScreenFrameReader::update(Write write)
{
    write_ = std::move(write);
    reportFrame();
}

void ScreenFrameReader::update() { reportFrame(); }

void ScreenFrameReader::reportFrame()
{
    if (!button_->isVisible() || button_->window()->windowHandle() == nullptr) {
        return;
    }
    const QRectF global(QPointF(button_->mapToGlobal(QPoint(0, 0))), QSizeF(button_->size()));
    const foundation::Rect frame = yUpFrameOfQtGeometry(global);
    foundation::MainExecutor::current().post([alive = std::weak_ptr<bool>(alive_), write = write_, frame] {
        if (alive.lock() && write) {
            write(frame);
        }
    });
}

bool ScreenFrameReader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == button_) {
        switch (event->type()) {
        case QEvent::ParentChange: followWindow(); break;
        case QEvent::Show:
            // The button's own parent may have been placed in another window since it was made.
            followWindow();
            reportFrame();
            break;
        case QEvent::Move:
        case QEvent::Resize: reportFrame(); break;
        default: break;
        }
    } else if (watched == window_ && event->type() == QEvent::Move) {
        reportFrame();
    }
    return QObject::eventFilter(watched, event);
}

void ScreenFrameReader::followWindow()
{
    QWidget* current = button_->window();
    if (current == window_) {
        return;
    }
    if (window_ && window_ != button_) {
        window_->removeEventFilter(this);
    }
    window_ = current;
    if (window_ != button_) {
        window_->installEventFilter(this);
    }
}

}  // namespace quillora
