#pragma once

#include "platform/ProcessIdentifier.h"
#include "platform/linux/LinuxScreenSpace.h"
#include "platform/linux/X11Display.h"

#include <optional>
#include <vector>

namespace quillora::platform {

// The application windows of an X11 desktop as the workspace, the window list and screen
// capture see them: the window manager's client list when an EWMH window manager runs, else
// the mapped top-level children of the root.
//
// Main thread only.
class X11ClientWindows {
public:
    explicit X11ClientWindows(X11Display& display) : display_(display) {}

    // Whether an EWMH window manager runs (_NET_SUPPORTING_WM_CHECK names a window that names
    // itself).
    bool hasWindowManager();
    // The client windows front to back: _NET_CLIENT_LIST_STACKING, else the root's mapped,
    // not override-redirect children.
    std::vector<XWindowId> frontToBack();
    // The window that receives the keyboard: _NET_ACTIVE_WINDOW under a window manager, else
    // the top-level window that holds the input focus.
    std::optional<XWindowId> activeWindow();
    // The process that owns the window: _NET_WM_PID, else the X-Resource extension's client id.
    std::optional<ProcessIdentifier> owner(XWindowId window);
    // The window's own rectangle in X pixels, without the window manager's decoration; none
    // when the window is gone.
    std::optional<XPixelRect> geometry(XWindowId window);
    // The window's frame in X pixels, the window manager's decoration (_NET_FRAME_EXTENTS)
    // included; none when the window is gone.
    std::optional<XPixelRect> frame(XWindowId window);
    // Whether the window is mapped (not necessarily visible).
    bool isMapped(XWindowId window);
    // Whether an atom is in the window's _NET_WM_STATE or _NET_WM_WINDOW_TYPE.
    bool hasState(XWindowId window, const char* state);
    bool hasType(XWindowId window, const char* type);

private:
    std::optional<XWindowId> topLevelAncestor(XWindowId window);

    X11Display& display_;
};

}  // namespace quillora::platform
