#include "foundation/TimedJobQueue.h"

#include <chrono>

#include <cmath>

namespace quillora::foundation {

std::uint64_t TimedJobQueue::push(std::int64_t due, Job job, bool isTimer)
{
    const std::uint64_t id = nextId_++;
    entries_.emplace(Key{due, id}, std::move(job));
    if (isTimer) {
        timerDue_.emplace(id, due);
    }
    return id;
}

Job TimedJobQueue::cancelTimer(std::uint64_t id)
{
    auto timer = timerDue_.find(id);
    if (timer == timerDue_.end()) {
        return {};
    }
    auto entry = entries_.find(Key{timer->second, id});
    timerDue_.erase(timer);
    Job job = std::move(entry->second);
    entries_.erase(entry);
    return job;
}

std::optional<std::int64_t> TimedJobQueue::nextDue() const
{
    if (entries_.empty()) {
        return std::nullopt;
    }
    return entries_.begin()->first.first;
}

Job TimedJobQueue::popDue(std::int64_t now)
{
    if (entries_.empty() || entries_.begin()->first.first > now) {
        return {};
    }
    auto first = entries_.begin();
    timerDue_.erase(first->first.second);
    Job job = std::move(first->second);
    entries_.erase(first);
    return job;
}

std::vector<Job> TimedJobQueue::takeAll()
{
    std::vector<Job> jobs;
    jobs.reserve(entries_.size());
    for (auto& [key, job] : entries_) {
        jobs.push_back(std::move(job));
    }
    entries_.clear();
    timerDue_.clear();
    return jobs;
}

std::int64_t secondsToNanoseconds(double seconds)
{
    // Beyond about 126 years the value would not fit; such a timer never fires anyway.
    constexpr double limit = 4.0e18;  // leaves room to add to any clock reading
    const double nanoseconds = std::round(seconds * 1e9);
    return nanoseconds >= limit ? static_cast<std::int64_t>(limit) : static_cast<std::int64_t>(nanoseconds);
}

std::int64_t steadyClockNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace quillora::foundation
