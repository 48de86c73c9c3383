#include "foundation/RepeatingTimer.h"

#include "foundation/MainExecutor.h"

#include <utility>

namespace quillora::foundation {

struct RepeatingTimer::State : std::enable_shared_from_this<State> {
    State(double interval, std::function<void()> fire) : interval(interval), fire(std::move(fire)) {}

    void schedule()
    {
        pending = MainExecutor::current().runAfter(interval, [weak = weak_from_this()] {
            if (const std::shared_ptr<State> state = weak.lock()) {
                state->schedule();
                state->fire();
            }
        });
    }

    const double interval;
    const std::function<void()> fire;
    TimerHandle pending;
};

RepeatingTimer::RepeatingTimer(double interval, std::function<void()> fire)
    : state_(std::make_shared<State>(interval, std::move(fire)))
{
    state_->schedule();
}

RepeatingTimer::~RepeatingTimer() { cancel(); }

void RepeatingTimer::cancel()
{
    if (state_) {
        state_->pending.cancel();
        state_.reset();
    }
}

}  // namespace quillora::foundation
