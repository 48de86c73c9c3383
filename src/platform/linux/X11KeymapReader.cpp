#include "platform/linux/X11KeymapReader.h"

#include <utility>

namespace quillora::platform {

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
                              [this, alive = alive_](std::uint64_t served, std::optional<XkbKeyboardMap> keymap) {
                                  // On the main thread.
                                  if (*alive) {
                                      deliver(served, std::move(keymap));
                                  }
                              });
    }
    shared_->wake.notify_one();
}

void X11KeymapReader::deliver(std::uint64_t served, std::optional<XkbKeyboardMap> keymap)
{
    if (served != asked_) {
        // A later read is under way: this map may be older than the notice that asked for it.
        return;
    }
    reading_ = false;
    if (Done done = std::exchange(done_, nullptr)) {
        done(std::move(keymap));
    }
}

void X11KeymapReader::run(std::shared_ptr<Shared> shared, foundation::MainExecutor& executor, std::string displayName,
                          std::function<void(std::uint64_t, std::optional<XkbKeyboardMap>)> deliver)
{
    xcb_connection_t* connection = nullptr;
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
        if (connection == nullptr) {
            connection = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), nullptr);
            if (!useXkb(connection)) {
                // Opened again at the next read: the server may have been starting.
                xcb_disconnect(connection);
                connection = nullptr;
            }
        }
        std::optional<XkbKeyboardMap> keymap;
        if (connection != nullptr) {
            keymap = readXkbKeyboardMapWaiting(connection);
            if (xcb_connection_has_error(connection) != 0) {
                xcb_disconnect(connection);
                connection = nullptr;
            }
        }
        // Once the reader is gone, so may be the executor: nothing is handed over then.
        const std::lock_guard lock(shared->mutex);
        if (shared->stopping) {
            break;
        }
        executor.post([deliver, served, keymap = std::move(keymap)]() mutable { deliver(served, std::move(keymap)); });
    }
    if (connection != nullptr) {
        xcb_disconnect(connection);
    }
}

}  // namespace quillora::platform
