#include "support/desktop/GhostPanelWatch.h"

#include <glib-unix.h>
#include <glib.h>

#include <chrono>
#include <stdexcept>
#include <string>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace quillora::testing {

GhostPanelWatch::GhostPanelWatch()
{
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        throw std::runtime_error("GhostPanelWatch: no X display");
    }
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
    // Wakes the context and reads the notices as they come. Each one is taken out of Xlib's
    // queue: XPending reads the connection only while that queue is empty, so a notice left in it
    // would keep the descriptor readable and the context spinning.
    watch_ = g_unix_fd_add(
        ConnectionNumber(display_), G_IO_IN,
        [](int, GIOCondition, gpointer watch) {
            static_cast<GhostPanelWatch*>(watch)->readNotices();
            return gboolean(G_SOURCE_CONTINUE);
        },
        this);
}

GhostPanelWatch::~GhostPanelWatch()
{
    g_source_remove(watch_);
    XCloseDisplay(display_);
}

long long GhostPanelWatch::now()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void GhostPanelWatch::readNotices()
{
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify && isGhost(event.xmap.window)) {
            lastMapped_ = now();
        }
    }
}

std::optional<long long> GhostPanelWatch::mappedSince(long long since)
{
    readNotices();
    return lastMapped_ && *lastMapped_ >= since ? lastMapped_ : std::nullopt;
}

bool GhostPanelWatch::isGhost(unsigned long window)
{
    if (ghost_ != 0) {
        return window == ghost_;
    }
    char* name = nullptr;
    bool ghost = false;
    if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
        ghost = std::string(name) == "Quillora ghost text";
        XFree(name);
    }
    if (ghost) {
        ghost_ = window;
    }
    return ghost;
}

}  // namespace quillora::testing
