#pragma once

#include "foundation/CancellationToken.h"
#include "foundation/Job.h"
#include "foundation/Task.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace quillora::foundation {

namespace detail {

// One job of a WorkQueue: runs once on a worker, or is dropped before it starts.
class WorkItem {
public:
    WorkItem(std::shared_ptr<CancellationState> cancellation, Job body, Job onDropped)
        : cancellation_(std::move(cancellation)), body_(std::move(body)), onDropped_(std::move(onDropped))
    {
    }

    const std::shared_ptr<CancellationState>& cancellation() const { return cancellation_; }
    // On a worker: runs the body with its cancellation current, unless it was dropped or
    // cancelled before (then it is dropped now).
    void run();
    // Drops the item when it has not started: the body never runs, onDropped runs here.
    void drop();
    // Waits until the item has run or was dropped; false on timeout.
    bool waitFor(std::optional<double> seconds);

private:
    // running: the body or the drop handler is in progress.
    enum class Phase { pending, running, settled };

    void settle();

    const std::shared_ptr<CancellationState> cancellation_;
    Job body_;
    Job onDropped_;
    std::mutex mutex_;
    std::condition_variable settled_;
    Phase phase_ = Phase::pending;
};

// What a job awaited by a task produced, handed from the worker to the main thread.
template <class R>
class WorkOutcome {
public:
    template <class F>
    void capture(F& function)
    {
        try {
            if constexpr (std::is_void_v<R>) {
                function();
            } else {
                value_.emplace(function());
            }
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    void fail(std::exception_ptr error) { error_ = std::move(error); }
    R take()
    {
        if (error_) {
            std::rethrow_exception(error_);
        }
        if constexpr (!std::is_void_v<R>) {
            return std::move(*value_);
        }
    }

private:
    struct Nothing {};
    std::conditional_t<std::is_void_v<R>, Nothing, std::optional<R>> value_{};
    std::exception_ptr error_;
};

}  // namespace detail

class WorkQueue;

// Controls one job submitted to a WorkQueue. Copyable; dropping it does nothing.
class JobHandle {
public:
    JobHandle() = default;

    // Sets the job's cancellation (the job sees it through isCurrentTaskCancelled()); a job
    // that has not started never runs. Thread-safe.
    void cancel() const;
    bool isCancelled() const;
    // Blocks until the job has run or was dropped. Never call it on the main thread for
    // work that hops to the main thread. waitFor returns false when the time ran out.
    void wait() const;
    bool waitFor(double seconds) const;

private:
    friend class WorkQueue;
    explicit JobHandle(std::shared_ptr<detail::WorkItem> item) : item_(std::move(item)) {}

    std::shared_ptr<detail::WorkItem> item_;
};

namespace detail {

// co_await queue.perform(f): runs f on a worker, resumes the task on the main thread.
template <class F>
class WorkAwaiter {
public:
    using Result = std::invoke_result_t<F&>;

    WorkAwaiter(WorkQueue& queue, F function) : queue_(queue), function_(std::move(function)) {}

    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    bool await_suspend(std::coroutine_handle<P> handle);
    Result await_resume()
    {
        registration_.reset();
        return outcome_->take();
    }

private:
    WorkQueue& queue_;
    F function_;
    std::shared_ptr<WorkOutcome<Result>> outcome_ = std::make_shared<WorkOutcome<Result>>();
    CancellationRegistration registration_;
};

}  // namespace detail

// Worker threads that run jobs in the order they were submitted (FIFO start order), each
// job cancellable until it starts. Destroying the queue drops the jobs that have not
// started (tasks awaiting them get CancellationError), waits for the running ones and joins
// the threads; it must not be destroyed from one of its own jobs.
//
// Jobs are destroyed on a worker, or on the thread that cancelled them: they capture
// values and weak references, never main-thread objects they would be the last owner of.
class WorkQueue {
public:
    explicit WorkQueue(std::size_t threadCount);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queues `job`; any thread. Nobody awaits a submitted job, so an error that escapes it
    // ends only the job: it is written to the debug log once, with `name`, and the worker
    // goes on with the next job. Work whose result or error matters is awaited with perform().
    JobHandle submit(std::string name, Job job);
    // A job whose errors are logged as those of an "unnamed job".
    JobHandle submit(Job job);

    // Awaitable from a Task: runs `function()` on a worker with the awaiting task's
    // cancellation current, then resumes the task on the main thread with its result or
    // exception. When the task is cancelled before the function has started, the function
    // never runs and the await throws CancellationError at once.
    template <class F>
    [[nodiscard]] detail::WorkAwaiter<std::decay_t<F>> perform(F&& function)
    {
        return detail::WorkAwaiter<std::decay_t<F>>(*this, std::forward<F>(function));
    }

    // The process's shared pool for heavy work off the main thread (a few threads).
    static WorkQueue& background();

private:
    template <class F>
    friend class detail::WorkAwaiter;

    void enqueue(std::shared_ptr<detail::WorkItem> item);
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::shared_ptr<detail::WorkItem>> pending_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

template <class F>
template <detail::TaskPromise P>
bool detail::WorkAwaiter<F>::await_suspend(std::coroutine_handle<P> handle)
{
    TaskStateBase& task = handle.promise().state();
    if (task.cancellation()->isCancelled()) {
        outcome_->fail(std::make_exception_ptr(CancellationError()));
        return false;
    }
    const Wakeup wakeup = park(task.executor(), resumeToken(handle));
    auto item = std::make_shared<WorkItem>(
        task.cancellation(),
        // Each side lets go of the outcome before waking the task, so that the result (an
        // exception included) is owned by the main thread alone from then on.
        [function = std::move(function_), outcome = outcome_, wakeup]() mutable {
            outcome->capture(function);
            outcome.reset();
            wakeup.wake();
        },
        [outcome = outcome_, wakeup]() mutable {
            outcome->fail(std::make_exception_ptr(CancellationError()));
            outcome.reset();
            wakeup.wake();
        });
    registration_ = CancellationToken(task.cancellation()).onCancel([weak = std::weak_ptr<WorkItem>(item)] {
        if (auto pending = weak.lock()) {
            pending->drop();
        }
    });
    queue_.enqueue(std::move(item));
    return true;
}

}  // namespace quillora::foundation
