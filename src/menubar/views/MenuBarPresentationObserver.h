#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QWindow;

namespace quillora {

// Tells when the popover's window is presented, and keeps that window fitted to the surface.
// It lies in the background of a surface, covering it. It watches the surface's top-level
// window and calls `onPresent` on every show, activation and exposure of that window while it is
// visible, and when it comes into an already visible window; nothing is de-duplicated, so one
// opening may call it several times. When the surface is all its window shows, it makes the
// window frameless and translucent and fits the window's size to the surface's whenever they
// differ by more than half a point (keeping the window's top edge, so the popover grows and
// shrinks downwards); a window that shows more is left as it is. It follows a change of window,
// and drops its event filters when destroyed. Main thread only.
class MenuBarPresentationObserver final : public QWidget {
public:
    MenuBarPresentationObserver(std::function<void()> onPresent, QWidget* surface);
    ~MenuBarPresentationObserver() override;

    void setOnPresent(std::function<void()> onPresent) { onPresent_ = std::move(onPresent); }
    // The window observed now; null before the surface is in one.
    QWidget* observedWindow() const { return window_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void attachToWindow();
    void detachFromWindow();
    void watchWindowHandle();
    void fireIfPresented();
    void fitWindowToContent();
    // Whether the surface is all the window shows: from the surface up to the window, each widget
    // is the only shown child of its parent (the popover's window, not a window with a label
    // above the menu).
    bool surfaceIsWholeWindow() const;

    std::function<void()> onPresent_;
    QPointer<QWidget> window_;
    QPointer<QWindow> windowHandle_;
};

}  // namespace quillora
