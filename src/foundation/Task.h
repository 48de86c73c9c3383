#pragma once

#include "foundation/CancellationToken.h"
#include "foundation/MainExecutor.h"

#include <atomic>
#include <concepts>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillora::foundation {

// A unit of asynchronous main-thread work: a C++20 coroutine that runs on the main executor
// that was current when it was created, between its suspension points.
//
//     Task<int> answer(std::weak_ptr<Service> weak) {        // state passed as parameters
//         co_await sleepFor(0.015);                          // throws CancellationError when cancelled
//         int heavy = co_await WorkQueue::background().perform([] { return compute(); });
//         auto self = weak.lock();
//         co_return self ? heavy + self->offset : heavy;
//     }
//
// Semantics:
// - Calling a task function never runs its body inside the call: the body is queued on the
//   executor and starts when the executor runs it. Tasks can be created on any thread.
// - Handles are copyable and shared. Dropping every handle does not cancel the task; it runs
//   to completion.
// - cancel() only sets a flag (thread-safe). The body sees it through isCurrentTaskCancelled()
//   and checkCancellation(); sleepFor() and pending WorkQueue work end at once with
//   CancellationError. Awaiting another task is not interrupted by cancellation.
// - The body always resumes on the main thread. When the executor is destroyed, the frames of
//   tasks that are still suspended are destroyed there (locals run their destructors; the
//   task never finishes).
// - An error that ends a task reaches whoever awaits the task or reads value(). When nobody
//   has read it by the time the frame and every handle are gone, one "[Task]" debug line
//   names it, so that a failure of fire-and-forget work is not lost silently. Cancellation
//   (CancellationError) is not reported: it is how superseded work ends.
//
// Lifetimes: a coroutine copies its parameters into its frame, but a lambda's captures live
// in the lambda object, which usually dies at the end of the statement that created the
// task. So pass state to coroutines as parameters (by value, services as weak_ptr), or start
// a lambda coroutine with Task<T>::run(lambda), which keeps the lambda alive as long as the
// task's frame. A member-function coroutine holds `this` raw: the object must outlive it.
template <class T = void>
class Task;

namespace detail {

// What a task's frame and its handles share.
class TaskStateBase {
public:
    explicit TaskStateBase(MainExecutor& executor) : executor_(executor) {}
    // Reports an error that nobody read: once the frame and every handle are gone, nobody can.
    virtual ~TaskStateBase();
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;

    MainExecutor& executor() const { return executor_; }
    const std::shared_ptr<CancellationState>& cancellation() const { return cancellation_; }
    bool isFinished() const;
    // Wakes `waiter` once the task finishes; returns false, registering nothing, when it
    // has finished already.
    bool addWaiter(Wakeup waiter);
    // Keeps `object` alive until the frame is destroyed.
    void keepAlive(std::shared_ptr<void> object);
    // Called by the frame when the body has finished, and when the frame is destroyed.
    void finish(std::exception_ptr error);
    void frameDestroyed();

protected:
    // With mutex_ held: throws std::logic_error when the task has not finished and rethrows
    // its error when it failed (the error then counts as observed).
    void requireSuccessLocked() const;

    mutable std::mutex mutex_;

private:
    MainExecutor& executor_;
    const std::shared_ptr<CancellationState> cancellation_ = std::make_shared<CancellationState>();
    bool finished_ = false;
    bool frameAlive_ = true;
    std::exception_ptr error_;
    mutable bool errorObserved_ = false;
    std::vector<Wakeup> waiters_;
    std::shared_ptr<void> keptAlive_;
};

template <class T>
class TaskState final : public TaskStateBase {
public:
    using TaskStateBase::TaskStateBase;

    void setValue(T value)
    {
        std::lock_guard lock(mutex_);
        value_.emplace(std::move(value));
    }
    T result() const
    {
        std::lock_guard lock(mutex_);
        requireSuccessLocked();
        return *value_;
    }

private:
    std::optional<T> value_;
};

template <>
class TaskState<void> final : public TaskStateBase {
public:
    using TaskStateBase::TaskStateBase;

    void result() const
    {
        std::lock_guard lock(mutex_);
        requireSuccessLocked();
    }
};

class PromiseBase {
public:
    explicit PromiseBase(std::shared_ptr<TaskStateBase> state) : state_(std::move(state)) {}
    ~PromiseBase() { state_->frameDestroyed(); }
    PromiseBase(const PromiseBase&) = delete;
    PromiseBase& operator=(const PromiseBase&) = delete;

    struct InitialAwaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const noexcept;
        void await_resume() const noexcept {}
        PromiseBase& promise;
    };
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const noexcept;
        void await_resume() const noexcept {}
        PromiseBase& promise;
    };

    InitialAwaiter initial_suspend() noexcept { return {*this}; }
    FinalAwaiter final_suspend() noexcept { return {*this}; }
    void unhandled_exception() noexcept { error_ = std::current_exception(); }

    TaskStateBase& state() const { return *state_; }

protected:
    const std::shared_ptr<TaskStateBase>& basePointer() const { return state_; }

private:
    std::shared_ptr<TaskStateBase> state_;
    std::exception_ptr error_;
};

template <class P>
concept TaskPromise = std::derived_from<P, PromiseBase>;

// A ResumeToken for the task whose frame `handle` is.
template <TaskPromise P>
ResumeToken resumeToken(std::coroutine_handle<P> handle)
{
    return ResumeToken(handle, handle.promise().state().cancellation().get());
}

template <class T>
class TaskPromiseOf : public PromiseBase {
public:
    TaskPromiseOf() : PromiseBase(std::make_shared<TaskState<T>>(MainExecutor::current())) {}
    Task<T> get_return_object();
    template <class U = T>
    void return_value(U&& value)
    {
        typedState()->setValue(T(std::forward<U>(value)));
    }

private:
    std::shared_ptr<TaskState<T>> typedState() const { return std::static_pointer_cast<TaskState<T>>(basePointer()); }
};

template <>
class TaskPromiseOf<void> : public PromiseBase {
public:
    TaskPromiseOf() : PromiseBase(std::make_shared<TaskState<void>>(MainExecutor::current())) {}
    Task<void> get_return_object();
    void return_void() noexcept {}
};

// co_await on a task: suspends until it finishes, then gives its value or rethrows.
template <class T>
class TaskAwaiter {
public:
    explicit TaskAwaiter(std::shared_ptr<TaskState<T>> awaited) : awaited_(std::move(awaited)) {}

    bool await_ready() const { return awaited_->isFinished(); }
    template <TaskPromise P>
    void await_suspend(std::coroutine_handle<P> handle) const
    {
        Wakeup wakeup = park(handle.promise().state().executor(), resumeToken(handle));
        if (!awaited_->addWaiter(wakeup)) {
            wakeup.wake();
        }
    }
    T await_resume() const { return awaited_->result(); }

private:
    std::shared_ptr<TaskState<T>> awaited_;
};

class SleepAwaiter {
public:
    explicit SleepAwaiter(double seconds) : seconds_(seconds) {}

    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    bool await_suspend(std::coroutine_handle<P> handle)
    {
        return suspend(resumeToken(handle), handle.promise().state());
    }
    void await_resume();

private:
    bool suspend(ResumeToken token, TaskStateBase& task);

    double seconds_;
    // 0 while sleeping, then whichever came first: 1 the timer fired, 2 cancelled.
    std::shared_ptr<std::atomic<int>> outcome_;
    CancellationRegistration registration_;
    TimerHandle timer_;
};

}  // namespace detail

template <class T>
class Task {
public:
    using promise_type = detail::TaskPromiseOf<T>;

    // Starts `callable()` (a lambda coroutine returning Task<T>) as a task and keeps the
    // callable, with its captures, alive until the task's frame is destroyed.
    template <class F>
    requires std::same_as<std::invoke_result_t<F&>, Task<T>>
    static Task run(F callable)
    {
        auto holder = std::make_shared<F>(std::move(callable));
        Task task = (*holder)();
        task.state_->keepAlive(std::move(holder));
        return task;
    }

    // Requests cancellation; thread-safe, idempotent.
    void cancel() const { state_->cancellation()->cancel(); }
    bool isCancelled() const { return state_->cancellation()->isCancelled(); }
    bool isFinished() const { return state_->isFinished(); }
    // The finished task's value, or its error rethrown. Throws std::logic_error while the
    // task has not finished. For code outside tasks (tests, plain callbacks).
    T value() const { return state_->result(); }

    detail::TaskAwaiter<T> operator co_await() const { return detail::TaskAwaiter<T>(state_); }

private:
    friend class detail::TaskPromiseOf<T>;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T>
Task<T> detail::TaskPromiseOf<T>::get_return_object()
{
    return Task<T>(typedState());
}

inline Task<void> detail::TaskPromiseOf<void>::get_return_object()
{
    return Task<void>(std::static_pointer_cast<TaskState<void>>(basePointer()));
}

// Suspends the current task for `seconds` on its executor's timers (negative counts as 0;
// even 0 resumes only after the executor has run other queued work). Throws
// CancellationError at once when the task is or becomes cancelled.
[[nodiscard]] inline detail::SleepAwaiter sleepFor(double seconds) { return detail::SleepAwaiter(seconds); }

// Debug builds: how many task errors were reported as unobserved since the process started,
// so that a test can check that a scenario left none. Release builds do not count: always 0.
std::size_t unobservedTaskErrorCount();

}  // namespace quillora::foundation
