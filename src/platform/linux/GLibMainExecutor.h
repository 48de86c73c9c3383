#pragma once

#include "foundation/MainExecutor.h"
#include "foundation/TimedJobQueue.h"

#include <mutex>
#include <thread>

struct _GSource;

namespace quillora::platform {

// The main executor of the Linux programs: its posted jobs and timers run from one source of
// GLib's default main context at the default priority, so they interleave with the X11, D-Bus
// and accessibility sources of the Linux implementations. The application runs that context
// inside its Qt event loop (Qt's GLib event dispatcher); tests and command-line programs
// iterate it themselves.
//
// Posted jobs run in posting order from any thread, and share one order with timers, which
// run on the monotonic clock; equal due times run in the order they were queued. The thread
// that creates it is the main thread and must be the one that runs the default context.
class GLibMainExecutor final : public foundation::MainExecutor {
public:
    GLibMainExecutor();
    ~GLibMainExecutor() override;

    void post(foundation::Job job) override;
    bool isMainThread() const override;
    foundation::WallTime now() const override;
    double uptime() const override;

protected:
    TimerId startTimer(double seconds, foundation::Job job) override;
    void cancelTimer(TimerId id) override;
    std::vector<foundation::Job> takePendingWork() override;

private:
    struct Callbacks;

    static std::int64_t clockNanoseconds();

    const std::thread::id mainThread_;
    std::mutex mutex_;
    foundation::TimedJobQueue queue_;
    _GSource* source_ = nullptr;
};

}  // namespace quillora::platform
