#pragma once

#include "platform/WindowList.h"
#include "platform/linux/X11ClientWindows.h"
#include "platform/linux/X11Display.h"

namespace quillora::platform {

// The window list of an X11 desktop: the client windows front to back (X11ClientWindows),
// never override-redirect windows (menus, tooltips, our own panels), desktop or dock windows.
// Each entry's number is the X window; its bounds are top-left points (LinuxScreens' space)
// of the window with the window manager's frame; its layer is 3 for a window kept above,
// else 0; it is on screen while mapped, not hidden and on the current desktop.
//
// The display must outlive it. Main thread only.
class LinuxWindowList final : public WindowList {
public:
    explicit LinuxWindowList(X11Display& display) : display_(display), windows_(display) {}

    // The on-screen entries of windows().
    std::optional<std::vector<WindowListEntry>> onScreenWindows() override;
    // Every listed window front to back, on screen or not; none once the connection is lost.
    std::optional<std::vector<WindowListEntry>> windows();

private:
    X11Display& display_;
    X11ClientWindows windows_;
};

}  // namespace quillora::platform
