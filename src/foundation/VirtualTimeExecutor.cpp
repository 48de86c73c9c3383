#include "foundation/VirtualTimeExecutor.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace quillora::foundation {

namespace {

// How often runUntil reads its condition again while nothing is posted: a condition may hang
// on what another thread changes without posting (an object's last owner letting go of it, a
// file growing, a peer's state).
constexpr auto kConditionRecheck = std::chrono::milliseconds(5);

// Marks a drain in progress; drains do not nest.
class DrainGuard {
public:
    explicit DrainGuard(bool& draining) : draining_(draining)
    {
        if (draining_) {
            throw std::logic_error("VirtualTimeExecutor drained from inside one of its jobs.");
        }
        draining_ = true;
    }
    ~DrainGuard() { draining_ = false; }
    DrainGuard(const DrainGuard&) = delete;
    DrainGuard& operator=(const DrainGuard&) = delete;

private:
    bool& draining_;
};

}  // namespace

VirtualTimeExecutor::VirtualTimeExecutor(WallTime start, double startUptime)
    : mainThread_(std::this_thread::get_id()), wallAtZero_(start), uptimeAtZero_(startUptime), scope_(*this)
{
}

VirtualTimeExecutor::~VirtualTimeExecutor() { shutdown(); }

void VirtualTimeExecutor::post(Job job)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push(elapsedNanoseconds_, std::move(job), false);
    }
    posted_.notify_all();
}

bool VirtualTimeExecutor::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

WallTime VirtualTimeExecutor::now() const
{
    std::lock_guard lock(mutex_);
    return wallAtZero_ + static_cast<double>(elapsedNanoseconds_) / 1e9;
}

double VirtualTimeExecutor::uptime() const
{
    std::lock_guard lock(mutex_);
    return uptimeAtZero_ + static_cast<double>(elapsedNanoseconds_) / 1e9;
}

void VirtualTimeExecutor::runUntilIdle()
{
    DrainGuard guard(draining_);
    while (runOneDueJob()) {}
}

void VirtualTimeExecutor::advance(double seconds)
{
    DrainGuard guard(draining_);
    std::int64_t target = 0;
    {
        std::lock_guard lock(mutex_);
        target = elapsedNanoseconds_ + (seconds > 0 ? secondsToNanoseconds(seconds) : 0);
    }
    for (;;) {
        while (runOneDueJob()) {}
        std::lock_guard lock(mutex_);
        const auto next = queue_.nextDue();
        if (!next || *next > target) {
            elapsedNanoseconds_ = std::max(elapsedNanoseconds_, target);
            return;
        }
        elapsedNanoseconds_ = *next;
    }
}

bool VirtualTimeExecutor::advanceToNextTimer()
{
    DrainGuard guard(draining_);
    while (runOneDueJob()) {}
    {
        std::lock_guard lock(mutex_);
        const auto next = queue_.nextDue();
        if (!next) {
            return false;
        }
        elapsedNanoseconds_ = std::max(elapsedNanoseconds_, *next);
    }
    while (runOneDueJob()) {}
    return true;
}

void VirtualTimeExecutor::runAll(std::size_t maxTimers)
{
    for (std::size_t count = 0; advanceToNextTimer(); ++count) {
        if (count == maxTimers) {
            throw std::runtime_error("VirtualTimeExecutor::runAll: timers keep re-arming.");
        }
    }
}

void VirtualTimeExecutor::passTime(double seconds)
{
    std::lock_guard lock(mutex_);
    elapsedNanoseconds_ += seconds > 0 ? secondsToNanoseconds(seconds) : 0;
}

bool VirtualTimeExecutor::runUntil(const std::function<bool()>& condition, double timeoutSeconds)
{
    const std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    for (;;) {
        runUntilIdle();
        if (condition()) {
            return true;
        }
        std::unique_lock lock(mutex_);
        const auto wakeAt = std::min(deadline, std::chrono::steady_clock::now() + kConditionRecheck);
        posted_.wait_until(lock, wakeAt, [&] {
            const auto next = queue_.nextDue();
            return next && *next <= elapsedNanoseconds_;
        });
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            runUntilIdle();
            return condition();
        }
    }
}

std::size_t VirtualTimeExecutor::pendingTimerCount() const
{
    std::lock_guard lock(mutex_);
    return queue_.timerCount();
}

void VirtualTimeExecutor::setWallTime(WallTime time)
{
    std::lock_guard lock(mutex_);
    wallAtZero_ = time - static_cast<double>(elapsedNanoseconds_) / 1e9;
}

MainExecutor::TimerId VirtualTimeExecutor::startTimer(double seconds, Job job)
{
    std::lock_guard lock(mutex_);
    return queue_.push(elapsedNanoseconds_ + secondsToNanoseconds(seconds), std::move(job), true);
}

void VirtualTimeExecutor::cancelTimer(TimerId id)
{
    Job removed;  // destroyed after the lock is released
    {
        std::lock_guard lock(mutex_);
        removed = queue_.cancelTimer(id);
    }
}

std::vector<Job> VirtualTimeExecutor::takePendingWork()
{
    std::lock_guard lock(mutex_);
    return queue_.takeAll();
}

bool VirtualTimeExecutor::runOneDueJob()
{
    Job job;
    {
        std::lock_guard lock(mutex_);
        job = queue_.popDue(elapsedNanoseconds_);
    }
    if (!job) {
        return false;
    }
    job();
    return true;
}

}  // namespace quillora::foundation
