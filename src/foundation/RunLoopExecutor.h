#pragma once

#include "foundation/MainExecutor.h"
#include "foundation/TimedJobQueue.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillora::foundation {

// A main executor for programs without a GUI: run() turns the calling thread into a run
// loop that executes posted jobs and timers (on the steady clock) until stop(). The thread
// that creates it is the main thread and the one that calls run(). Install it with
// MainExecutor::Scope; call discardPendingWork() before the scope ends when suspended
// tasks must still see it installed while they are destroyed.
class RunLoopExecutor final : public MainExecutor {
public:
    RunLoopExecutor();
    ~RunLoopExecutor() override;

    // Runs jobs and timers as they become due until stop() is called. Main thread.
    void run();
    // Makes run() return after the job it is running; any thread. A stop requested while
    // run() is not running makes the next run() return at once.
    void stop();

    void post(Job job) override;
    bool isMainThread() const override;
    WallTime now() const override;
    double uptime() const override;

protected:
    TimerId startTimer(double seconds, Job job) override;
    void cancelTimer(TimerId id) override;
    std::vector<Job> takePendingWork() override;

private:
    static std::int64_t clockNanoseconds();

    const std::thread::id mainThread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    TimedJobQueue queue_;
    bool stopRequested_ = false;
};

}  // namespace quillora::foundation
