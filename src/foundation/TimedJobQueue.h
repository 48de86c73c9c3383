#pragma once

#include "foundation/Job.h"

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillora::foundation {

// The queue behind the executors: jobs ordered by due time (integer nanoseconds on the
// executor's monotonic clock), equal times in the order they were queued. A posted job is
// due at the time it was posted, so posted work and timers share one order. Not
// thread-safe: the executor guards it.
class TimedJobQueue {
public:
    // Queues a job; returns its id, which cancelTimer takes for timers.
    std::uint64_t push(std::int64_t due, Job job, bool isTimer);
    // Removes a pending timer and returns its job (empty when the id is unknown), so the
    // caller can destroy it outside its lock.
    Job cancelTimer(std::uint64_t id);
    std::optional<std::int64_t> nextDue() const;
    // The first job due at `now` or earlier; empty when none is.
    Job popDue(std::int64_t now);
    std::vector<Job> takeAll();
    std::size_t timerCount() const { return timerDue_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    using Key = std::pair<std::int64_t, std::uint64_t>;

    std::map<Key, Job> entries_;
    std::unordered_map<std::uint64_t, std::int64_t> timerDue_;
    std::uint64_t nextId_ = 1;
};

// Converts seconds to whole nanoseconds for due times, rounding to the nearest.
std::int64_t secondsToNanoseconds(double seconds);

// The monotonic clock of the real-time executors, in nanoseconds.
std::int64_t steadyClockNanoseconds();

}  // namespace quillora::foundation
