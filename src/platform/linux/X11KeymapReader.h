#pragma once

#include "foundation/MainExecutor.h"
#include "platform/linux/X11XkbReads.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quillora::platform {

// Reads the X server's XKB key map of the core keyboard on a thread and a connection of its
// own: a read there waits for the server as long as it takes, so that a busy or grabbed server
// never holds the main thread, nor makes the read fail for a late answer.
//
// Main thread only; the executor must outlive it.
class X11KeymapReader {
public:
    // Reads from `displayName` (the DISPLAY variable's by default), opened on the first read.
    X11KeymapReader(foundation::MainExecutor& executor, const char* displayName = nullptr);
    ~X11KeymapReader();
    X11KeymapReader(const X11KeymapReader&) = delete;
    X11KeymapReader& operator=(const X11KeymapReader&) = delete;

    // The key map; none when it could not be read (no server, or one without XKB).
    using Done = std::function<void(std::optional<XkbKeyboardMap>)>;
    // Reads the key map as the server has it now and hands it to `done` on the main executor;
    // asked again while a read is under way, it reads once more after it (one `done` for both,
    // the later one's). Nothing is handed over once this object is gone.
    void read(Done done);
    // Whether a read is under way or asked for.
    bool isReading() const { return reading_; }

private:
    // What the thread shares with this object, which it may outlive.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        // Reads asked for, counted; the thread serves the last one.
        std::uint64_t asked = 0;
        bool reading = false;
        bool stopping = false;
    };

    static void run(std::shared_ptr<Shared> shared, foundation::MainExecutor& executor, std::string displayName,
                    std::function<void(std::uint64_t, std::optional<XkbKeyboardMap>)> deliver);
    void deliver(std::uint64_t served, std::optional<XkbKeyboardMap> keymap);

    foundation::MainExecutor& executor_;
    std::string displayName_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    Done done_;
    std::uint64_t asked_ = 0;
    bool reading_ = false;
    std::thread thread_;
};

}  // namespace quillora::platform
