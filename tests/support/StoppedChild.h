#pragma once

#include <sys/types.h>

#include <functional>

namespace quillora::testing {

// A forked child process that runs `body` up to the moment the test cares about (say, the
// middle of a file write), where the body calls stopHere(): the child then tells the parent
// and waits, alive, until it is killed. The constructor returns once the child got there (or
// ended without getting there: reached() is then false). The destructor kills a child that is
// still alive, as kill() does: SIGKILL, as a crash or a power loss would end it, then reaped.
class StoppedChild {
public:
    using Body = std::function<void(const std::function<void()>& stopHere)>;

    explicit StoppedChild(const Body& body);
    ~StoppedChild();
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;

    pid_t pid() const { return pid_; }
    bool reached() const { return reached_; }
    void kill();

private:
    pid_t pid_ = -1;
    bool reached_ = false;
};

}  // namespace quillora::testing
