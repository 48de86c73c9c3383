#include "platform/linux/DelegateThread.h"

namespace quillora::platform {

void DelegateThread::Queue::post(foundation::Job job)
{
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    posted.notify_one();
}

void DelegateThread::Queue::run()
{
    while (true) {
        foundation::Job job;
        {
            std::unique_lock lock(mutex);
            posted.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (jobs.empty()) {
                return;
            }
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
}

void DelegateThread::Queue::stop()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    posted.notify_one();
}

}  // namespace quillora::platform
