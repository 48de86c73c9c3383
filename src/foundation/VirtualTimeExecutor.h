#pragma once

#include "foundation/MainExecutor.h"
#include "foundation/TimedJobQueue.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace quillora::foundation {

// The tests' main executor: nothing runs until the test drains it, and time moves only
// when the test advances it. The virtual wall clock and uptime move together. The thread
// that creates it is the main thread. It installs itself as the current executor for its
// whole life (and restores the previous one after its destructor has destroyed every
// suspended task), so a test needs only to create one.
//
// Work runs in due order; equal due times run in the order they were queued, and a posted
// job is due at the time it was posted. Jobs posted from other threads are queued and run
// on the next drain. The drain functions are called on the main thread, not from a job.
class VirtualTimeExecutor final : public MainExecutor {
public:
    // Starts the virtual clocks at the given wall time and uptime.
    explicit VirtualTimeExecutor(WallTime start = WallTime::fromTimeIntervalSinceReferenceDate(760'000'000.0),
                                 double startUptime = 10'000.0);
    ~VirtualTimeExecutor() override;

    void post(Job job) override;
    bool isMainThread() const override;
    WallTime now() const override;
    double uptime() const override;

    // Runs queued work and due timers, including work they queue, until nothing is due.
    // Time does not move.
    void runUntilIdle();
    // Moves time forward by `seconds`, running everything that becomes due in order, each
    // at its own due time (so now() inside a timer reads its due time).
    void advance(double seconds);
    // Runs what is due, then moves time to the next timer and runs what is due then.
    // Returns false (time unchanged) when no timer is pending.
    bool advanceToNextTimer();
    // Advances from timer to timer until nothing is pending. Throws std::runtime_error
    // after `maxTimers` timers (a timer that keeps re-arming itself).
    void runAll(std::size_t maxTimers = 100'000);
    // Moves both clocks forward by `seconds` and runs nothing, as time spent inside a
    // blocking call does. May be called from a job; work that falls due meanwhile runs at
    // the next drain, in due order (a drain in progress never moves time back).
    void passTime(double seconds);

    // For work that other threads finish (WorkQueue jobs): drains, and while `condition` is
    // false waits for jobs posted from other threads, reading `condition` again every few
    // milliseconds meanwhile, at most `timeoutSeconds` of real time in all. Virtual time does
    // not move. Returns the final value of `condition`.
    bool runUntil(const std::function<bool()>& condition, double timeoutSeconds = 30.0);

    std::size_t pendingTimerCount() const;
    // Sets the wall clock without moving the uptime (a clock change by the user).
    void setWallTime(WallTime time);

protected:
    TimerId startTimer(double seconds, Job job) override;
    void cancelTimer(TimerId id) override;
    std::vector<Job> takePendingWork() override;

private:
    // Pops and runs one job due at the current time; false when none is.
    bool runOneDueJob();

    const std::thread::id mainThread_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    TimedJobQueue queue_;
    std::int64_t elapsedNanoseconds_ = 0;
    WallTime wallAtZero_;
    double uptimeAtZero_;
    bool draining_ = false;
    MainExecutor::Scope scope_;
};

}  // namespace quillora::foundation
