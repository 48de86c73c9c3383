#pragma once

#include "foundation/MainExecutor.h"
#include "foundation/PassthroughSubject.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace quillora::platform {

// The changes of a value that the system reads out but does not announce. While the
// publisher has subscribers it reads the value every `interval` seconds on the main
// executor and delivers each reading that differs from the one before; with no subscriber
// it reads nothing. The reading taken when the first subscriber arrives is the reference
// and is not delivered. Subscribe on the main thread, with a main executor installed.
template <class T>
class PollingPublisher {
public:
    PollingPublisher(double interval, std::function<T()> read)
        : state_(std::make_shared<State>(interval, std::move(read)))
    {
    }

    foundation::Publisher<T> publisher() const
    {
        return foundation::Publisher<T>([weak = std::weak_ptr<State>(state_)](Callback callback) {
            const std::shared_ptr<State> state = weak.lock();
            return state ? state->subscribe(std::move(callback)) : foundation::Subscription();
        });
    }

private:
    using Callback = typename foundation::Publisher<T>::Callback;

    struct State : std::enable_shared_from_this<State> {
        State(double interval, std::function<T()> read) : interval(interval), read(std::move(read)) {}

        foundation::Subscription subscribe(Callback callback)
        {
            if (subscribers++ == 0) {
                last = read();
                schedule();
            }
            foundation::Subscription inner = subject.publisher().sink(std::move(callback));
            return foundation::Subscription([weak = this->weak_from_this(), inner = std::move(inner)]() mutable {
                inner.cancel();
                if (const std::shared_ptr<State> state = weak.lock(); state && --state->subscribers == 0) {
                    state->timer.cancel();
                }
            });
        }

        void schedule()
        {
            timer = foundation::MainExecutor::current().runAfter(interval, [weak = this->weak_from_this()] {
                if (const std::shared_ptr<State> state = weak.lock()) {
                    state->poll();
                }
            });
        }

        void poll()
        {
            // The next reading is planned before delivering, so that subscribers leaving
            // during the delivery cancel it.
            schedule();
            T value = read();
            if (value != last) {
                last = value;
                subject.send(value);
            }
        }

        const double interval;
        const std::function<T()> read;
        foundation::PassthroughSubject<T> subject;
        std::optional<T> last;
        std::size_t subscribers = 0;
        foundation::TimerHandle timer;
    };

    std::shared_ptr<State> state_;
};

}  // namespace quillora::platform
