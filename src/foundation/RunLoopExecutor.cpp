#include "foundation/RunLoopExecutor.h"

#include <chrono>
#include <stdexcept>

namespace quillora::foundation {

RunLoopExecutor::RunLoopExecutor() : mainThread_(std::this_thread::get_id()) {}

RunLoopExecutor::~RunLoopExecutor() { shutdown(); }

void RunLoopExecutor::run()
{
    if (!isMainThread()) {
        throw std::logic_error("RunLoopExecutor::run() called off the thread that created it.");
    }
    std::unique_lock lock(mutex_);
    while (!stopRequested_) {
        const std::int64_t now = clockNanoseconds();
        if (Job job = queue_.popDue(now)) {
            lock.unlock();
            job();
            job = {};
            lock.lock();
            continue;
        }
        if (const auto next = queue_.nextDue()) {
            wake_.wait_for(lock, std::chrono::nanoseconds(*next - now));
        } else {
            wake_.wait(lock);
        }
    }
    stopRequested_ = false;
}

void RunLoopExecutor::stop()
{
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    wake_.notify_all();
}

void RunLoopExecutor::post(Job job)
{
    std::lock_guard lock(mutex_);
    queue_.push(clockNanoseconds(), std::move(job), false);
    wake_.notify_all();
}

bool RunLoopExecutor::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

WallTime RunLoopExecutor::now() const { return WallTime::systemNow(); }

double RunLoopExecutor::uptime() const { return static_cast<double>(clockNanoseconds()) / 1e9; }

MainExecutor::TimerId RunLoopExecutor::startTimer(double seconds, Job job)
{
    std::lock_guard lock(mutex_);
    const TimerId id = queue_.push(clockNanoseconds() + secondsToNanoseconds(seconds), std::move(job), true);
    wake_.notify_all();
    return id;
}

void RunLoopExecutor::cancelTimer(TimerId id)
{
    Job removed;  // destroyed after the lock is released
    {
        std::lock_guard lock(mutex_);
        removed = queue_.cancelTimer(id);
    }
}

std::vector<Job> RunLoopExecutor::takePendingWork()
{
    std::lock_guard lock(mutex_);
    return queue_.takeAll();
}

std::int64_t RunLoopExecutor::clockNanoseconds() { return steadyClockNanoseconds(); }

}  // namespace quillora::foundation
