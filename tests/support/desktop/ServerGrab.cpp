#include "support/desktop/ServerGrab.h"

#include <chrono>
#include <stdexcept>

#include <X11/Xlib.h>

namespace quillora::testing {

ServerGrab::ServerGrab(const std::function<void(Display*)>& whileGrabbed, double limit)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        throw std::runtime_error("no X display");
    }
    thread_ = std::thread([this, display, whileGrabbed, limit] {
        XGrabServer(display);
        whileGrabbed(display);
        XSync(display, False);
        std::unique_lock lock(mutex_);
        grabbed_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::duration<double>(limit), [this] { return released_; });
        lock.unlock();
        XUngrabServer(display);
        XSync(display, False);
        XCloseDisplay(display);
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return grabbed_; });
}

ServerGrab::~ServerGrab() { release(); }

void ServerGrab::release()
{
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace quillora::testing
