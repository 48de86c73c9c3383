#pragma once

#include "foundation/CancellationToken.h"
#include "foundation/Task.h"

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace quillora::foundation {

template <class T>
class AsyncStream;

namespace detail {

// co_await stream.next(): the next value, suspending the task until one arrives.
template <class T>
class StreamNextAwaiter {
public:
    explicit StreamNextAwaiter(AsyncStream<T>& stream) : stream_(stream) {}

    bool await_ready() const { return isCurrentTaskCancelled() || stream_.hasValueOrEnd(); }
    template <TaskPromise P>
    void await_suspend(std::coroutine_handle<P> handle)
    {
        TaskStateBase& task = handle.promise().state();
        const Wakeup wakeup = park(task.executor(), resumeToken(handle));
        registration_ = CancellationToken(task.cancellation()).onCancel([wakeup] { wakeup.wake(); });
        if (!stream_.setWaiter(wakeup)) {
            wakeup.wake();  // a value or the end arrived meanwhile
        }
    }
    std::optional<T> await_resume()
    {
        registration_.reset();
        if (isCurrentTaskCancelled()) {
            throw CancellationError();
        }
        return stream_.take();
    }

private:
    AsyncStream<T>& stream_;
    CancellationRegistration registration_;
};

}  // namespace detail

// An unbounded queue of values handed from any thread to one consumer task on the main
// executor, in the order they were added. Producers never wait for the consumer: adding a
// value only takes a short lock and schedules the waiting consumer. Share it through a
// shared_ptr between the producers and the consumer.
//
//     while (std::optional<std::string> text = co_await stream->next()) { ... }
template <class T>
class AsyncStream {
public:
    AsyncStream() = default;
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;

    // Adds a value; false, dropping the value, once the stream has ended. Any thread.
    bool yield(T value)
    {
        std::optional<detail::Wakeup> waiter;
        {
            std::lock_guard lock(mutex_);
            if (ended_) {
                return false;
            }
            buffer_.push_back(std::move(value));
            waiter = std::exchange(waiter_, std::nullopt);
        }
        if (waiter) {
            waiter->wake();
        }
        return true;
    }

    // Ends the stream: the consumer still takes the values already added, then gets none.
    // Any thread; later calls do nothing.
    void finish()
    {
        std::optional<detail::Wakeup> waiter;
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            waiter = std::exchange(waiter_, std::nullopt);
        }
        if (waiter) {
            waiter->wake();
        }
    }

    // Awaitable from the one consumer task: the next value, or none once the stream has
    // ended and every value was taken. Throws CancellationError when the awaiting task is
    // cancelled, also while values are waiting.
    [[nodiscard]] detail::StreamNextAwaiter<T> next() { return detail::StreamNextAwaiter<T>(*this); }

private:
    friend class detail::StreamNextAwaiter<T>;

    bool hasValueOrEnd() const
    {
        std::lock_guard lock(mutex_);
        return !buffer_.empty() || ended_;
    }
    // Registers the suspended consumer; false when a value or the end is there already.
    bool setWaiter(detail::Wakeup waiter)
    {
        std::lock_guard lock(mutex_);
        if (!buffer_.empty() || ended_) {
            return false;
        }
        waiter_ = std::move(waiter);
        return true;
    }
    std::optional<T> take()
    {
        std::lock_guard lock(mutex_);
        if (buffer_.empty()) {
            return std::nullopt;  // ended: the consumer is woken only for a value or the end
        }
        T value = std::move(buffer_.front());
        buffer_.pop_front();
        return value;
    }

    mutable std::mutex mutex_;
    std::deque<T> buffer_;
    bool ended_ = false;
    std::optional<detail::Wakeup> waiter_;
};

}  // namespace quillora::foundation
