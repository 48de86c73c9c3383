#pragma once

#include "app/QuilloraPermissionKind.h"
#include "foundation/Geometry.h"
#include "foundation/Polymorphic.h"
#include "menubar/guidance/PermissionHostApp.h"
#include "menubar/guidance/PermissionOverlayForm.h"

#include <functional>
#include <memory>

namespace quillora {

// The floating window of a permission guidance, as its window controller drives it. Frames
// are in screen coordinates (origin at the bottom left of the main screen, y growing upwards).
// The application's is the Qt overlay panel; tests use one that records what it was told.
//
// Main thread only.
class PermissionOverlayWindow : public foundation::Polymorphic {
public:
    virtual foundation::Rect frame() const = 0;
    // `display`: draw the new frame at once rather than with the next repaint.
    virtual void setFrame(const foundation::Rect& frame, bool display) = 0;
    virtual void setFrameOrigin(const foundation::Point& origin) = 0;
    virtual void setAlphaValue(double alpha) = 0;
    // What it shows; the access card until told otherwise. The frame is set separately.
    virtual void setForm(PermissionOverlayForm form) = 0;
    // Shows it above other windows without activating the application or taking the focus.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
    // Ordered out for good; it may not be used afterwards. Safe to call from inside one of
    // its own events (its dismiss button): the window itself goes later.
    virtual void close() = 0;
};

// Makes the window of one guidance: the host record, the permission it guides to, and the
// callback of its dismiss button. May answer none (no window system).
using PermissionOverlayWindowFactory = std::function<std::unique_ptr<PermissionOverlayWindow>(
    const PermissionHostApp& hostApp, QuilloraPermissionKind permission, std::function<void()> onDismiss)>;

}  // namespace quillora
