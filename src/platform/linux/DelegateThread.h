#pragma once

#include "foundation/Job.h"
#include "platform/linux/StateThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace quillora::platform {

// A serial thread for the callbacks of one HTTP session: jobs run one at a time in the order
// they were posted. Destroying it lets the posted jobs run, then ends the thread; it may be
// destroyed from one of its own jobs, because a callback may drop the last reference to its
// session.
class DelegateThread {
public:
    DelegateThread() : thread_(std::make_shared<Queue>()) {}

    // Any thread.
    void post(foundation::Job job) { thread_.state().post(std::move(job)); }

private:
    struct Queue {
        void post(foundation::Job job);
        void run();
        void stop();

        std::mutex mutex;
        std::condition_variable posted;
        std::deque<foundation::Job> jobs;
        bool stopping = false;
    };

    StateThread<Queue> thread_;
};

}  // namespace quillora::platform
