#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quillora::foundation {

// Thrown by cancellation points (a sleep of a cancelled task, checkCancellation(), work that
// was cancelled before it started).
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

namespace detail {

// The shared cancellation flag of one task or one submitted job. Cancelling is thread-safe
// and sticky; handlers registered before it run once, on the cancelling thread.
class CancellationState : public std::enable_shared_from_this<CancellationState> {
public:
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }
    void cancel();

    // Returns 0 after running the handler at once when already cancelled.
    std::uint64_t add(std::function<void()> handler);
    // Removes a handler; waits while another thread is running it.
    void remove(std::uint64_t id);

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable handlerDone_;
    std::map<std::uint64_t, std::function<void()>> handlers_;
    std::uint64_t nextId_ = 1;
    std::uint64_t runningId_ = 0;
    std::thread::id cancellingThread_;
};

// Marks the cancellation state of the code running on this thread (a task on the main
// thread, a job on a worker) for the scope of one resumption or job.
class CurrentCancellationScope {
public:
    explicit CurrentCancellationScope(CancellationState* state);
    ~CurrentCancellationScope();
    CurrentCancellationScope(const CurrentCancellationScope&) = delete;
    CurrentCancellationScope& operator=(const CurrentCancellationScope&) = delete;

private:
    CancellationState* previous_;
};

}  // namespace detail

// Ends a cancellation handler's registration when destroyed. After destruction (or reset)
// the handler is not running and never runs again.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    ~CancellationRegistration();

    void reset();

private:
    friend class CancellationToken;
    CancellationRegistration(std::shared_ptr<detail::CancellationState> state, std::uint64_t id);

    std::shared_ptr<detail::CancellationState> state_;
    std::uint64_t id_ = 0;
};

// Read side of a task's (or job's) cancellation. An empty token is never cancelled.
// Copyable and thread-safe.
class CancellationToken {
public:
    CancellationToken() = default;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : state_(std::move(state)) {}

    bool isCancelled() const noexcept { return state_ && state_->isCancelled(); }

    // Runs `handler` when the task is cancelled: at once (on this thread) when it already
    // is, otherwise on the thread that cancels it. This is the way to forward cancellation
    // to work that is not itself a task (another task, a transfer, a subprocess).
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> handler) const;

private:
    std::shared_ptr<detail::CancellationState> state_;
};

// The cancellation of the code running now: the current task on the main thread, the
// current job on a WorkQueue worker; an empty token elsewhere.
CancellationToken currentCancellationToken();
bool isCurrentTaskCancelled();
// Throws CancellationError when the current task or job has been cancelled.
void checkCancellation();

}  // namespace quillora::foundation
