#include "platform/linux/X11KeymapReader.h"

#include <utility>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace quillora::platform {

namespace {

void freeKeymap(XkbDescPtr keymap)
{
    if (keymap != nullptr) {
        XkbFreeKeyboard(keymap, XkbAllComponentsMask, True);
    }
}

}  // namespace

X11KeymapReader::X11KeymapReader(foundation::MainExecutor& executor, const char* displayName)
    : executor_(executor), displayName_(displayName != nullptr ? displayName : "")
{
}

X11KeymapReader::~X11KeymapReader()
{
    *alive_ = false;
    if (!thread_.joinable()) {
        return;
    }
    bool reading = false;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        reading = shared_->reading;
    }
    shared_->wake.notify_one();
    if (reading) {
        // A read that waits for a server that does not answer keeps the thread: it ends with
        // the read, on its own.
        thread_.detach();
    } else {
        thread_.join();
    }
}

void X11KeymapReader::read(Done done)
{
    foundation::assertMainThread();
    done_ = std::move(done);
    reading_ = true;
    {
        const std::lock_guard lock(shared_->mutex);
        asked_ = ++shared_->asked;
    }
    if (!thread_.joinable()) {
        thread_ = std::thread(run, shared_, std::ref(executor_), displayName_,
                              [this, alive = alive_](std::uint64_t served, XkbDescPtr keymap) {
                                  // On the main thread.
                                  if (!*alive) {
                                      freeKeymap(keymap);
                                      return;
                                  }
                                  deliver(served, keymap);
                              });
    }
    shared_->wake.notify_one();
}

void X11KeymapReader::deliver(std::uint64_t served, XkbDescPtr keymap)
{
    if (served != asked_) {
        // A later read is under way: this map may be older than the notice that asked for it.
        freeKeymap(keymap);
        return;
    }
    reading_ = false;
    if (Done done = std::exchange(done_, nullptr)) {
        done(keymap);
    } else {
        freeKeymap(keymap);
    }
}

void X11KeymapReader::run(std::shared_ptr<Shared> shared, foundation::MainExecutor& executor, std::string displayName,
                          std::function<void(std::uint64_t, XkbDescPtr)> deliver)
{
    Display* display = nullptr;
    std::uint64_t served = 0;
    while (true) {
        {
            std::unique_lock lock(shared->mutex);
            shared->reading = false;
            shared->wake.wait(lock, [&] { return shared->asked != served || shared->stopping; });
            if (shared->stopping) {
                break;
            }
            served = shared->asked;
            shared->reading = true;
        }
        if (display == nullptr) {
            int major = XkbMajorVersion;
            int minor = XkbMinorVersion;
            int reason = 0;
            display = XkbOpenDisplay(displayName.empty() ? nullptr : displayName.data(), nullptr, nullptr, &major,
                                     &minor, &reason);
        }
        XkbDescPtr keymap = display != nullptr ? XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd) : nullptr;
        if (keymap != nullptr) {
            // Translating needs the map alone, and this display is the thread's.
            keymap->dpy = nullptr;
        }
        // Once the reader is gone, so may be the executor: nothing is handed over then.
        const std::lock_guard lock(shared->mutex);
        if (shared->stopping) {
            freeKeymap(keymap);
            break;
        }
        executor.post([deliver, served, keymap] { deliver(served, keymap); });
    }
    if (display != nullptr) {
        XCloseDisplay(display);
    }
}

}  // namespace quillora::platform
