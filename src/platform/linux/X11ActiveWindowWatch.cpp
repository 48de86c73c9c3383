#include "platform/linux/X11ActiveWindowWatch.h"

#include <utility>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace quillora::platform {

X11ActiveWindowWatch::X11ActiveWindowWatch(X11Display& display, foundation::MainExecutor& executor,
                                           std::function<void()> check)
    : display_(display), executor_(executor), windows_(display), check_(std::move(check))
{
    // Root property changes, added to whatever else this connection selected on the root.
    const XWindowId root = display.rootWindow();
    selected_ = display.selectEvents(root, PropertyChangeMask);
    const XAtomId activeWindow = display.atom("_NET_ACTIVE_WINDOW");
    events_ = display.addEventHandler([this, root, activeWindow](const XEvent& event) {
        if (event.type == PropertyNotify && event.xproperty.window == root && event.xproperty.atom == activeWindow) {
            check_();
        }
    });
    scheduleFocusCheck();
}

X11ActiveWindowWatch::~X11ActiveWindowWatch() { focusCheck_.cancel(); }

void X11ActiveWindowWatch::scheduleFocusCheck()
{
    focusCheck_ = executor_.runAfter(focusCheckInterval, [this] {
        // A server that did not answer at the start is asked again.
        if (!selected_ && display_.selectEvents(display_.rootWindow(), PropertyChangeMask)) {
            selected_ = true;
            check_();
        }
        if (!windows_.hasWindowManager()) {
            check_();
        }
        scheduleFocusCheck();
    });
}

}  // namespace quillora::platform
