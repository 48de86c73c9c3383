#include "foundation/WorkQueue.h"

#include "foundation/DebugLog.h"

#include <algorithm>
#include <chrono>

namespace quillora::foundation {

namespace detail {

void WorkItem::run()
{
    bool cancelled = false;
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::pending) {
            return;
        }
        cancelled = cancellation_->isCancelled();
        if (!cancelled) {
            phase_ = Phase::running;
        }
    }
    if (cancelled) {
        drop();
        return;
    }
    // Whatever the handlers share with the awaiting task is released before it is woken.
    onDropped_ = {};
    {
        CurrentCancellationScope scope(cancellation_.get());
        body_();
    }
    body_ = {};
    settle();
}

void WorkItem::drop()
{
    Job body;
    Job onDropped;
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::pending) {
            return;
        }
        phase_ = Phase::running;
        body = std::move(body_);
        onDropped = std::move(onDropped_);
    }
    body = {};
    if (onDropped) {
        onDropped();
    }
    settle();
}

void WorkItem::settle()
{
    {
        std::lock_guard lock(mutex_);
        phase_ = Phase::settled;
    }
    settled_.notify_all();
}

bool WorkItem::waitFor(std::optional<double> seconds)
{
    std::unique_lock lock(mutex_);
    const auto isSettled = [&] { return phase_ == Phase::settled; };
    if (!seconds) {
        settled_.wait(lock, isSettled);
        return true;
    }
    return settled_.wait_for(lock, std::chrono::duration<double>(std::max(*seconds, 0.0)), isSettled);
}

}  // namespace detail

void JobHandle::cancel() const
{
    if (item_) {
        item_->cancellation()->cancel();
        item_->drop();
    }
}

bool JobHandle::isCancelled() const { return item_ && item_->cancellation()->isCancelled(); }

void JobHandle::wait() const
{
    if (item_) {
        item_->waitFor(std::nullopt);
    }
}

bool JobHandle::waitFor(double seconds) const { return !item_ || item_->waitFor(seconds); }

WorkQueue::WorkQueue(std::size_t threadCount)
{
    const std::size_t count = std::max<std::size_t>(threadCount, 1);
    workers_.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        workers_.emplace_back([this] { workerLoop(); });
    }
}

WorkQueue::~WorkQueue()
{
    std::deque<std::shared_ptr<detail::WorkItem>> notStarted;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        notStarted.swap(pending_);
    }
    available_.notify_all();
    for (const auto& item : notStarted) {
        item->drop();
    }
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

JobHandle WorkQueue::submit(std::string name, Job job)
{
    Job guarded([name = std::move(name), job = std::move(job)]() mutable {
        try {
            job();
        } catch (...) {
            writeDebugLine("[WorkQueue] job \"" + name +
                           "\" ended with an error: " + describeError(std::current_exception()));
        }
    });
    auto item =
        std::make_shared<detail::WorkItem>(std::make_shared<detail::CancellationState>(), std::move(guarded), Job());
    enqueue(item);
    return JobHandle(std::move(item));
}

JobHandle WorkQueue::submit(Job job) { return submit("unnamed job", std::move(job)); }

WorkQueue& WorkQueue::background()
{
    static WorkQueue pool(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4));
    return pool;
}

void WorkQueue::enqueue(std::shared_ptr<detail::WorkItem> item)
{
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            pending_.push_back(std::move(item));
            available_.notify_one();
            return;
        }
    }
    item->drop();
}

void WorkQueue::workerLoop()
{
    for (;;) {
        std::shared_ptr<detail::WorkItem> item;
        {
            std::unique_lock lock(mutex_);
            available_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
            if (pending_.empty()) {
                return;
            }
            item = std::move(pending_.front());
            pending_.pop_front();
        }
        item->run();
    }
}

}  // namespace quillora::foundation
