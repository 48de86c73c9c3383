#pragma once

#include "foundation/Bytes.h"
#include "foundation/MainExecutor.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct xcb_connection_t;

namespace quillora::platform {

class X11BoundedReplies;

// The X11 clipboard (the CLIPBOARD selection) on a thread and an X connection of its own, so
// that neither reading another program's copy nor offering contents ever holds the main thread
// for longer than answerSeconds: reading waits for the program that owns the clipboard, and
// owning it means answering every request of the programs that paste.
//
// read() takes the contents as their owner offers them, every target with its data (text in
// several forms, HTML, images, file lists...), as far as they come within answerSeconds, the
// text first. own() offers contents until another program takes the clipboard, and tells how
// they were asked for (usage()): a paste of them is seen, not guessed.
//
// Main thread only; `changed` runs on the executor whenever the usage of the owned contents
// changed. The executor must outlive this object.
class X11Clipboard {
public:
    // One target of the contents: its name, the type and format (8, 16 or 32 bits) of its data,
    // and the data.
    struct Target {
        std::string name;
        std::string type;
        std::uint8_t format = 8;
        foundation::Bytes data;

        bool operator==(const Target&) const = default;
    };
    using Contents = std::vector<Target>;

    // How the contents owned last were asked for by the program that had the keyboard focus
    // when they were offered: the one a paste key goes to. A clipboard manager that copies every
    // new clipboard at once is not that paste.
    struct Usage {
        // Requests answered with data, the list of targets included.
        int requests = 0;
        // Whether it fetched the text of the contents.
        bool textFetched = false;
        // When its last request came (the monotonic clock, seconds); none before the first.
        std::optional<double> lastRequestAt;
        // Another program took the clipboard since.
        bool lost = false;
    };

    // How long the main thread waits for the thread's answer at most.
    static constexpr double answerSeconds = 0.25;

    X11Clipboard(foundation::MainExecutor& executor, std::function<void()> changed, const char* displayName = nullptr);
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Whether the display could be opened.
    bool isAvailable() const { return available_; }

    // The contents of the clipboard now: empty when nobody owns it, the contents owned here
    // when this object owns it; none when its owner answered nothing in time.
    std::optional<Contents> read();
    enum class Owning {
        // The server confirmed it.
        owned,
        // Another program took the clipboard first, or the server failed.
        refused,
        // Under way: the thread did not answer within answerSeconds, or the server has the
        // change and did not confirm it in time. The contents are offered once it takes effect.
        pending,
    };
    // Takes the clipboard with `contents`.
    Owning own(Contents contents);
    // Offers `contents` in place of those this object owns, or gives the clipboard up for
    // nobody with none; refused when another program took the clipboard since.
    Owning replace(Contents contents);
    // Whether this object owns the clipboard, as far as it knows now.
    bool owns() const;
    Usage usage() const;

    // The targets of a plain text (UTF-8) as programs ask for it.
    static Contents text(std::string_view utf8);
    // Whether a target name carries text.
    static bool isText(std::string_view target);

private:
    struct Command;
    struct Thread;

    // The thread's answer to `command` within answerSeconds; `answered` tells whether one came.
    std::optional<Contents> ask(const std::shared_ptr<Command>& command, bool* answered);
    // Asks the thread to own `contents`, or to replace contents of this object's own with them.
    Owning offer(bool replacing, Contents contents);
    void run();

    foundation::MainExecutor& executor_;
    std::function<void()> changed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool available_ = false;
    int wakeFd_ = -1;
    std::unique_ptr<Thread> state_;
    std::thread thread_;

    mutable std::mutex mutex_;
    bool stopping_ = false;
    std::deque<std::shared_ptr<Command>> commands_;
    bool owns_ = false;
    Usage usage_;
};

}  // namespace quillora::platform
