#pragma once

#include <functional>
#include <memory>

namespace quillora::foundation {

// Calls `fire` every `interval` seconds on the current main executor until cancelled or
// destroyed; the next firing is scheduled before `fire` runs, so a slow or throwing `fire`
// does not stop the timer. Create, cancel and destroy it on the main thread.
class RepeatingTimer {
public:
    RepeatingTimer(double interval, std::function<void()> fire);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void cancel();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quillora::foundation
