#include "foundation/CoalescedWriter.h"

#include <mutex>

#include "foundation/MainExecutor.h"
#include "foundation/SerialExecutor.h"

namespace quillora::foundation {

// What the end-of-turn job reaches: it may run after the writer is gone, and then does nothing.
struct CoalescedWriter::Shared {
    explicit Shared(Capture captureState) : capture(std::move(captureState)) {}

    // With `mutex` held: takes the waiting change and queues its write.
    void captureScheduledChange()
    {
        if (!scheduled || closed) {
            return;
        }
        scheduled = false;
        if (Job write = capture()) {
            lastWrite = queue.submit(std::move(write));
        }
    }

    std::mutex mutex;  // held while capturing, so that captures never overlap
    Capture capture;
    bool scheduled = false;
    bool closed = false;
    JobHandle lastWrite;
    SerialExecutor queue;
};

CoalescedWriter::CoalescedWriter(Capture capture) : shared_(std::make_shared<Shared>(std::move(capture))) {}

CoalescedWriter::~CoalescedWriter()
{
    flush();
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->capture = {};
}

void CoalescedWriter::scheduleWrite()
{
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->scheduled || shared_->closed) {
            return;
        }
        shared_->scheduled = true;
    }
    MainExecutor* executor = MainExecutor::installed();
    if (!executor) {
        std::lock_guard lock(shared_->mutex);
        shared_->captureScheduledChange();
        return;
    }
    executor->post([weak = std::weak_ptr<Shared>(shared_)] {
        if (const std::shared_ptr<Shared> shared = weak.lock()) {
            std::lock_guard lock(shared->mutex);
            shared->captureScheduledChange();
        }
    });
}

void CoalescedWriter::flush()
{
    JobHandle lastWrite;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->captureScheduledChange();
        lastWrite = shared_->lastWrite;
    }
    lastWrite.wait();
}

}  // namespace quillora::foundation
