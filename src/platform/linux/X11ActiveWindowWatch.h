#pragma once

#include "foundation/MainExecutor.h"
#include "foundation/Subscription.h"
#include "platform/linux/X11ClientWindows.h"
#include "platform/linux/X11Display.h"

#include <functional>

namespace quillora::platform {

// Calls `check` whenever the active window may have changed: at each change of the root's
// _NET_ACTIVE_WINDOW under an EWMH window manager, else every 0.25 s, since without one no
// property tells of a focus change. The caller compares with what it saw before.
//
// The display and the executor must outlive it. Main thread only.
class X11ActiveWindowWatch {
public:
    X11ActiveWindowWatch(X11Display& display, foundation::MainExecutor& executor, std::function<void()> check);
    ~X11ActiveWindowWatch();
    X11ActiveWindowWatch(const X11ActiveWindowWatch&) = delete;
    X11ActiveWindowWatch& operator=(const X11ActiveWindowWatch&) = delete;

    static constexpr double focusCheckInterval = 0.25;

private:
    void scheduleFocusCheck();

    X11Display& display_;
    foundation::MainExecutor& executor_;
    X11ClientWindows windows_;
    // Whether the root's property changes are selected.
    bool selected_ = false;
    std::function<void()> check_;
    foundation::Subscription events_;
    foundation::TimerHandle focusCheck_;
};

}  // namespace quillora::platform
