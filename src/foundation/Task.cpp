#include "foundation/Task.h"

#include "foundation/DebugLog.h"

#include <atomic>

namespace quillora::foundation {

namespace {
#ifndef NDEBUG
std::atomic<std::size_t> unobservedErrors{0};
#endif

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}
}  // namespace

std::size_t unobservedTaskErrorCount()
{
#ifndef NDEBUG
    return unobservedErrors.load();
#else
    return 0;
#endif
}

namespace detail {

TaskStateBase::~TaskStateBase()
{
    if (!error_ || errorObserved_ || isCancellation(error_)) {
        return;
    }
#ifndef NDEBUG
    ++unobservedErrors;
#endif
    try {
        writeDebugLine("[Task] a task that nobody awaited ended with an error: " + describeError(error_));
    } catch (...) {
        // A destructor reports what it can; running out of memory here loses only the line.
    }
}

bool TaskStateBase::isFinished() const
{
    std::lock_guard lock(mutex_);
    return finished_;
}

bool TaskStateBase::addWaiter(Wakeup waiter)
{
    std::lock_guard lock(mutex_);
    if (finished_) {
        return false;
    }
    waiters_.push_back(std::move(waiter));
    return true;
}

void TaskStateBase::keepAlive(std::shared_ptr<void> object)
{
    std::unique_lock lock(mutex_);
    if (frameAlive_) {
        keptAlive_ = std::move(object);
        return;
    }
    lock.unlock();  // the frame is gone already: release the object now, unlocked
}

void TaskStateBase::finish(std::exception_ptr error)
{
    std::vector<Wakeup> waiters;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        error_ = std::move(error);
        waiters.swap(waiters_);
    }
    for (const Wakeup& waiter : waiters) {
        waiter.wake();
    }
}

void TaskStateBase::frameDestroyed()
{
    std::vector<Wakeup> abandonedWaiters;  // tasks waiting on a frame destroyed with its executor
    std::shared_ptr<void> keptAlive;
    {
        std::lock_guard lock(mutex_);
        frameAlive_ = false;
        abandonedWaiters.swap(waiters_);
        keptAlive.swap(keptAlive_);
    }
}

void TaskStateBase::requireSuccessLocked() const
{
    if (!finished_) {
        throw std::logic_error("Task::value() read before the task finished.");
    }
    if (error_) {
        errorObserved_ = true;
        std::rethrow_exception(error_);
    }
}

void PromiseBase::InitialAwaiter::await_suspend(std::coroutine_handle<> handle) const noexcept
{
    TaskStateBase& task = promise.state();
    task.executor().post([token = ResumeToken(handle, task.cancellation().get())]() mutable { token.resume(); });
}

void PromiseBase::FinalAwaiter::await_suspend(std::coroutine_handle<> handle) const noexcept
{
    // The frame is destroyed here, so nothing of it (this awaiter included) is touched after.
    const std::shared_ptr<TaskStateBase> state = promise.state_;
    state->finish(promise.error_);
    handle.destroy();
}

bool SleepAwaiter::suspend(ResumeToken token, TaskStateBase& task)
{
    outcome_ = std::make_shared<std::atomic<int>>(0);
    if (task.cancellation()->isCancelled()) {
        outcome_->store(2);
        token.release();
        return false;
    }
    MainExecutor& executor = task.executor();
    const Wakeup wakeup = park(executor, std::move(token));
    auto settle = [outcome = outcome_, wakeup](int result) {
        int expected = 0;
        if (outcome->compare_exchange_strong(expected, result)) {
            wakeup.wake();
        }
    };
    timer_ = executor.runAfter(seconds_, [settle] { settle(1); });
    registration_ = CancellationToken(task.cancellation()).onCancel([settle] { settle(2); });
    return true;
}

void SleepAwaiter::await_resume()
{
    registration_.reset();
    timer_.cancel();
    if (outcome_->load() == 2) {
        throw CancellationError();
    }
}

}  // namespace detail
}  // namespace quillora::foundation
