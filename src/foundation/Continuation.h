#pragma once

#include "foundation/MainExecutor.h"
#include "foundation/Task.h"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillora::foundation {

// Thrown to a task that awaited a continuation whose every copy was destroyed unresumed: the
// work that was to resume it ended without an outcome, and the task must not wait forever.
class AbandonedContinuationError : public std::runtime_error {
public:
    AbandonedContinuationError() : std::runtime_error("The operation ended without delivering a result.") {}
};

namespace detail {

// What the resuming side and the awaiting task share: the first outcome, and the task to wake.
template <class T>
class ContinuationState {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    explicit ContinuationState(Wakeup waiter) : waiter_(std::move(waiter)) {}

    bool settle(std::optional<Value> value, std::exception_ptr error)
    {
        {
            std::lock_guard lock(mutex_);
            if (settled_) {
                return false;
            }
            settled_ = true;
            value_ = std::move(value);
            error_ = std::move(error);
        }
        waiter_.wake();
        return true;
    }
    bool isSettled() const
    {
        std::lock_guard lock(mutex_);
        return settled_;
    }
    // On the main thread, after the wake-up.
    T take()
    {
        std::lock_guard lock(mutex_);
        if (error_) {
            std::rethrow_exception(error_);
        }
        if constexpr (!std::is_void_v<T>) {
            return std::move(*value_);
        }
    }

private:
    mutable std::mutex mutex_;
    const Wakeup waiter_;
    bool settled_ = false;
    std::optional<Value> value_;
    std::exception_ptr error_;
};

// Owned by the copies of one Continuation: the last copy to go fails an unsettled waiter.
template <class T>
class ContinuationOwner {
public:
    explicit ContinuationOwner(std::shared_ptr<ContinuationState<T>> state) : state(std::move(state)) {}
    ~ContinuationOwner()
    {
        // Usually the outcome was given: no error is made then, so the thread that drops the
        // last copy never touches an exception object of the awaiting task's thread.
        if (!state->isSettled()) {
            state->settle(std::nullopt, std::make_exception_ptr(AbandonedContinuationError()));
        }
    }
    ContinuationOwner(const ContinuationOwner&) = delete;
    ContinuationOwner& operator=(const ContinuationOwner&) = delete;

    const std::shared_ptr<ContinuationState<T>> state;
};

template <class T, class Start>
class ContinuationAwaiter;

}  // namespace detail

// The resuming side of a task suspended by withContinuation(): work that is not itself a task
// (a callback of another thread, a network completion) hands the task its outcome through
// it. Copyable; any copy may be resumed from any thread. Only the first resume or fail
// counts; later ones return false and change nothing. When the last copy is destroyed before
// either, the task fails with AbandonedContinuationError, so it never hangs.
template <class T>
class Continuation {
public:
    template <class U = T>
    requires(!std::is_void_v<U>) bool resume(U value) const { return owner_->state->settle(std::move(value), nullptr); }
    template <class U = T>
    requires std::is_void_v<U>
    bool resume() const { return owner_->state->settle(std::monostate{}, nullptr); }

    bool fail(std::exception_ptr error) const { return owner_->state->settle(std::nullopt, std::move(error)); }
    template <class E>
    requires(!std::same_as<std::decay_t<E>, std::exception_ptr>) bool fail(E error) const
    {
        return fail(std::make_exception_ptr(std::move(error)));
    }

    // Whether the outcome has been given (or the continuation abandoned).
    bool isResumed() const { return owner_->state->isSettled(); }

private:
    template <class, class>
    friend class detail::ContinuationAwaiter;
    explicit Continuation(std::shared_ptr<detail::ContinuationState<T>> state)
        : owner_(std::make_shared<detail::ContinuationOwner<T>>(std::move(state)))
    {
    }

    std::shared_ptr<detail::ContinuationOwner<T>> owner_;
};

namespace detail {

template <class T, class Start>
class ContinuationAwaiter {
public:
    explicit ContinuationAwaiter(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    void await_suspend(std::coroutine_handle<P> handle)
    {
        state_ = std::make_shared<ContinuationState<T>>(park(handle.promise().state().executor(), resumeToken(handle)));
        // An outcome given inside start() is handed over like any other: the task resumes
        // from the executor's queue, never inside this call. This copy lives until after the
        // catch, so that an error of start() is not taken for an abandoned continuation.
        const Continuation<T> continuation(state_);
        try {
            start_(continuation);
        } catch (...) {
            state_->settle(std::nullopt, std::current_exception());
        }
    }
    T await_resume() { return state_->take(); }

private:
    Start start_;
    std::shared_ptr<ContinuationState<T>> state_;
};

}  // namespace detail

// Suspends the awaiting task and calls `start(continuation)` at once, on the main thread; the
// task resumes on the main executor with the value or the error that the continuation is
// given, whichever thread gives it:
//
//     const Bytes image = co_await withContinuation<Bytes>([&](Continuation<Bytes> continuation) {
//         capturer.capture(window, [continuation](Bytes image) { continuation.resume(std::move(image)); });
//     });
//
// An error thrown by `start` fails the task. Awaiting is not interrupted by the task's
// cancellation: work that can stop early registers with currentCancellationToken().onCancel
// and then gives its outcome (usually an error) through the continuation.
template <class T, class Start>
[[nodiscard]] detail::ContinuationAwaiter<T, std::decay_t<Start>> withContinuation(Start&& start)
{
    return detail::ContinuationAwaiter<T, std::decay_t<Start>>(std::forward<Start>(start));
}

}  // namespace quillora::foundation
