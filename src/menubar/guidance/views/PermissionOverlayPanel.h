#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <optional>

#include "menubar/guidance/PermissionOverlayWindow.h"

namespace quillora {

class PermissionOverlayContentViewWidget;

// The floating window of a permission guidance: a 580 x 134 (580 x 152 with the steps)
// frameless tool window that stays on top, is shown without activating and never takes the
// keyboard focus, with a translucent background. Unlike the ghost-text panels it takes mouse
// input, for its card and dismiss button.
class PermissionOverlayPanel final : public QWidget {
public:
    PermissionOverlayPanel(const PermissionHostApp& hostApp, QuilloraPermissionKind permission,
                           std::function<void()> onDismiss);

    PermissionOverlayContentViewWidget* content() const { return content_; }
    // Shows the access card or the steps, at the form's size.
    void setForm(PermissionOverlayForm form);
    // Shows and raises it, leaving the focus where it is.
    void showWithoutActivating();

    // Makes the panels of the guidance as their window interface: frames in y-up screen
    // coordinates become Qt geometry through the shared conversion. Closing a panel orders it
    // out at once and destroys it on a later turn of the event loop, so its own dismiss click
    // may close it.
    static PermissionOverlayWindowFactory factory();
    // The panel behind a window made by the factory; null for others or once it is gone.
    static PermissionOverlayPanel* panel(const PermissionOverlayWindow& window);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Without a compositing manager the X server shows the transparent pixels around the
    // rounded card black: the window is then cut to the card's outline.
    void updateMask();

    PermissionOverlayContentViewWidget* content_;
    // Whether no compositing manager ran when the panel was shown; none while hidden.
    std::optional<bool> uncomposited_;
    // The window that had the focus when the panel was shown last.
    QPointer<QWindow> previousFocus_;
};

}  // namespace quillora
