#include "menubar/views/MenuBarPresentationObserver.h"

#include <QEvent>
#include <QWindow>
#include <cmath>

namespace quillora {

MenuBarPresentationObserver::MenuBarPresentationObserver(std::function<void()> onPresent, QWidget* surface)
    : QWidget(surface), onPresent_(std::move(onPresent))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

MenuBarPresentationObserver::~MenuBarPresentationObserver() { detachFromWindow(); }

bool MenuBarPresentationObserver::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        attachToWindow();
        if (event->type() == QEvent::Show) {
            fireIfPresented();
        }
    }
    return handled;
}

bool MenuBarPresentationObserver::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
            watchWindowHandle();
            fireIfPresented();
            break;
        case QEvent::WindowActivate: fireIfPresented(); break;
        default: break;
        }
    } else if (watched == windowHandle_ && event->type() == QEvent::Expose && windowHandle_->isExposed()) {
        fireIfPresented();
    }
    return QWidget::eventFilter(watched, event);
}

void MenuBarPresentationObserver::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitWindowToContent();
}

void MenuBarPresentationObserver::attachToWindow()
{
    QWidget* current = window();
    if (current == window_) {
        return;
    }
    detachFromWindow();
    window_ = current;
    window_->installEventFilter(this);
    watchWindowHandle();
    // The popover draws its own rounded surface: no frame, and the corners stay see-through. A
    // window that shows more than the surface keeps its frame and background: made translucent
    // after it exists, its backing store would keep no alpha and never be cleared, so each
    // redraw of its other widgets would land on the old pixels.
    if (surfaceIsWholeWindow() && (!window_->testAttribute(Qt::WA_TranslucentBackground) ||
                                   !window_->windowFlags().testFlag(Qt::FramelessWindowHint))) {
        const bool wasVisible = window_->isVisible();
        window_->setAttribute(Qt::WA_TranslucentBackground);
        window_->setWindowFlag(Qt::FramelessWindowHint);
        if (wasVisible) {
            // Changing the flags of a shown window hides it.
            window_->show();
        }
    }
    fitWindowToContent();
}

bool MenuBarPresentationObserver::surfaceIsWholeWindow() const
{
    const QWidget* surface = parentWidget();
    if (!window_ || !surface) {
        return false;
    }
    for (const QWidget* widget = surface; widget != window_; widget = widget->parentWidget()) {
        const QWidget* parent = widget->parentWidget();
        if (!parent) {
            return false;
        }
        for (const QObject* child : parent->children()) {
            const auto* sibling = qobject_cast<const QWidget*>(child);
            if (sibling && sibling != widget && !sibling->isWindow() && !sibling->isHidden()) {
                return false;
            }
        }
    }
    return true;
}

void MenuBarPresentationObserver::detachFromWindow()
{
    if (window_) {
        window_->removeEventFilter(this);
    }
    if (windowHandle_) {
        windowHandle_->removeEventFilter(this);
    }
    window_ = nullptr;
    windowHandle_ = nullptr;
}

void MenuBarPresentationObserver::watchWindowHandle()
{
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (handle == windowHandle_) {
        return;
    }
    if (windowHandle_) {
        windowHandle_->removeEventFilter(this);
    }
    windowHandle_ = handle;
    if (windowHandle_) {
        windowHandle_->installEventFilter(this);
    }
}

void MenuBarPresentationObserver::fireIfPresented()
{
    if (window_ && window_->isVisible() && isVisible() && onPresent_) {
        // A copy: the action may replace itself.
        const std::function<void()> action = onPresent_;
        action();
    }
}

void MenuBarPresentationObserver::fitWindowToContent()
{
    // The surface is the window itself when it has none of its own: nothing to fit. A window that
    // shows more than the surface is sized by its own layout.
    if (!window_ || window_ == parentWidget() || width() <= 0 || height() <= 0 || !surfaceIsWholeWindow()) {
        return;
    }
    const QSize frame = window_->size();
    if (std::abs(frame.width() - width()) <= 0.5 && std::abs(frame.height() - height()) <= 0.5) {
        return;
    }
    // Qt's y grows downwards: keeping the window's position keeps its top edge.
    window_->setGeometry(QRect(window_->geometry().topLeft(), size()));
}

}  // namespace quillora
