#pragma once

#include "foundation/CancellationToken.h"
#include "foundation/Job.h"
#include "foundation/WallTime.h"

#include <coroutine>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace quillora::foundation {

class MainExecutor;

namespace detail {

// Owns a suspended task frame: resuming hands the frame back to the coroutine, destroying
// an unresumed token destroys the frame. Every suspended task is owned by exactly one token.
class ResumeToken {
public:
    ResumeToken() = default;
    ResumeToken(std::coroutine_handle<> handle, CancellationState* cancellation)
        : handle_(handle), cancellation_(cancellation)
    {
    }
    ResumeToken(ResumeToken&& other) noexcept
        : handle_(std::exchange(other.handle_, {})), cancellation_(other.cancellation_)
    {
    }
    ResumeToken& operator=(ResumeToken&& other) noexcept;
    ResumeToken(const ResumeToken&) = delete;
    ResumeToken& operator=(const ResumeToken&) = delete;
    ~ResumeToken();

    // Resumes the task with its cancellation marked current. Call on the main thread only.
    void resume();
    // Gives the frame back without resuming or destroying it (the coroutine goes on at once).
    void release() { handle_ = {}; }
    CancellationState* cancellation() const { return cancellation_; }

private:
    std::coroutine_handle<> handle_;
    CancellationState* cancellation_ = nullptr;
};

// The part of an executor that other threads may reach after it is gone: suspended tasks
// park here, and a wake-up posts a parked task's resumption to the executor while it
// still exists. When the executor shuts down, parked frames are destroyed on its thread.
class ExecutorAnchor {
public:
    explicit ExecutorAnchor(MainExecutor* owner) : owner_(owner) {}

    std::uint64_t park(ResumeToken token);
    void wake(std::uint64_t id);
    void cancelTimer(std::uint64_t timerId);
    std::vector<ResumeToken> takeParked();
    void close();

private:
    std::mutex mutex_;
    MainExecutor* owner_;
    std::unordered_map<std::uint64_t, ResumeToken> parked_;
    std::uint64_t nextId_ = 1;
};

// Resumes one parked task on its executor; callable from any thread, any number of
// times: only the first call has an effect, and none once the executor is gone.
class Wakeup {
public:
    Wakeup() = default;
    Wakeup(std::weak_ptr<ExecutorAnchor> anchor, std::uint64_t id) : anchor_(std::move(anchor)), id_(id) {}
    void wake() const;

private:
    std::weak_ptr<ExecutorAnchor> anchor_;
    std::uint64_t id_ = 0;
};

// Parks a suspended task on the executor that will resume it.
Wakeup park(MainExecutor& executor, ResumeToken token);

[[noreturn]] void failMainThreadAssertion(const char* file, int line, const char* function);

}  // namespace detail

// Cancels one pending timer of MainExecutor::runAfter. Copyable; dropping it does not
// cancel the timer. cancel() is called on the main thread; it is a no-op once the timer
// has fired or its executor is gone.
class TimerHandle {
public:
    TimerHandle() = default;
    void cancel() const;

private:
    friend class MainExecutor;
    TimerHandle(std::weak_ptr<detail::ExecutorAnchor> anchor, std::uint64_t id) : anchor_(std::move(anchor)), id_(id) {}

    std::weak_ptr<detail::ExecutorAnchor> anchor_;
    std::uint64_t id_ = 0;
};

// The main thread's executor: everything main-thread confined (coordinator, trackers,
// stores, views, tasks) runs in jobs posted here. There is one current executor per process,
// installed with MainExecutor::Scope; tests use VirtualTimeExecutor, command-line programs
// RunLoopExecutor, the application its Qt event loop.
//
// Implementations: post() is thread-safe and FIFO; startTimer/cancelTimer are called on
// the main thread; timers with equal due times run in the order they were started; no job
// ever runs inside the call that queued it. Every implementation's destructor must call
// shutdown() first, so that suspended tasks are destroyed while the executor still works.
class MainExecutor {
public:
    class Scope;

    virtual ~MainExecutor();
    MainExecutor(const MainExecutor&) = delete;
    MainExecutor& operator=(const MainExecutor&) = delete;

    // Queues `job` to run on the main thread after every job queued before it. Any thread.
    virtual void post(Job job) = 0;

    // Runs `job` on the main thread once `seconds` have passed (negative counts as 0; it
    // never runs inside this call). Call on the main thread.
    TimerHandle runAfter(double seconds, Job job);

    virtual bool isMainThread() const = 0;
    // The executor's wall clock and monotonic uptime in seconds; thread-safe.
    virtual WallTime now() const = 0;
    virtual double uptime() const = 0;

    // Destroys every queued job, pending timer and suspended task (their frames are
    // destroyed, not resumed). Call on the main thread.
    void discardPendingWork();

    // The installed executor; throws std::logic_error when none is installed.
    static MainExecutor& current();
    // The installed executor, or null.
    static MainExecutor* installed() noexcept;

protected:
    using TimerId = std::uint64_t;

    MainExecutor();

    virtual TimerId startTimer(double seconds, Job job) = 0;
    // Unknown and already fired timers are ignored.
    virtual void cancelTimer(TimerId id) = 0;
    // Removes and returns every queued job and pending timer job.
    virtual std::vector<Job> takePendingWork() = 0;
    // Discards pending work and detaches the executor from wake-ups and timer handles.
    void shutdown();

private:
    friend class detail::ExecutorAnchor;
    friend detail::Wakeup detail::park(MainExecutor& executor, detail::ResumeToken token);

    std::shared_ptr<detail::ExecutorAnchor> anchor_;
};

// Installs an executor as the current one for its scope and restores the previous one
// afterwards. Scopes nest; end them in reverse order.
class MainExecutor::Scope {
public:
    explicit Scope(MainExecutor& executor);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    MainExecutor* previous_;
};

// Debug builds: aborts with the caller's location when an executor is installed and the
// caller is not on its main thread. Release builds: nothing. (The default arguments give
// the caller's location; std::source_location is not available to every compiler we use.)
inline void assertMainThread(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                             const char* function = __builtin_FUNCTION())
{
#ifndef NDEBUG
    if (const MainExecutor* executor = MainExecutor::installed(); executor && !executor->isMainThread()) {
        detail::failMainThreadAssertion(file, line, function);
    }
#else
    (void)file;
    (void)line;
    (void)function;
#endif
}

}  // namespace quillora::foundation
