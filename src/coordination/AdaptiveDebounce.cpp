#include "coordination/AdaptiveDebounce.h"

#include <algorithm>
#include <cmath>

namespace quillora {

namespace {

constexpr int64_t kFloorMilliseconds = 12;
constexpr int64_t kFastTypingMilliseconds = 55;
constexpr int64_t kIdleAfterMilliseconds = 350;

// Seconds as whole milliseconds, truncated, not below 0 (and saturated far beyond any real
// interval, so that a clock jump cannot overflow).
int64_t truncatedMilliseconds(double seconds)
{
    const double milliseconds = seconds * 1000.0;
    if (!(milliseconds > 0)) {
        return 0;
    }
    return static_cast<int64_t>(std::min(milliseconds, 1e15));
}

}  // namespace

void recordKeystrokeTimestamp(std::vector<foundation::WallTime>& timestamps, foundation::WallTime now)
{
    if (timestamps.size() >= kKeystrokeTimestampLimit) {
        timestamps.erase(timestamps.begin());
    }
    timestamps.push_back(now);
}

std::vector<int64_t> recentKeystrokeIntervals(const std::vector<foundation::WallTime>& timestamps)
{
    std::vector<int64_t> intervals;
    for (size_t index = 1; index < timestamps.size(); ++index) {
        intervals.push_back(truncatedMilliseconds(timestamps[index] - timestamps[index - 1]));
    }
    return intervals;
}

std::optional<int64_t> meanOfPositiveIntervals(const std::vector<int64_t>& intervals)
{
    int64_t sum = 0;
    int64_t count = 0;
    for (const int64_t interval : intervals) {
        if (interval >= 1) {
            sum += interval;
            ++count;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    return sum / count;
}

int64_t adaptiveDebounceMilliseconds(int64_t minimum, const std::vector<int64_t>& intervals,
                                     int64_t millisecondsSinceLastKeystroke, int64_t cap, int64_t elapsedMilliseconds)
{
    const int64_t floor = std::max(minimum, kFloorMilliseconds);
    if (millisecondsSinceLastKeystroke > kIdleAfterMilliseconds) {
        return floor;
    }
    const std::optional<int64_t> mean = meanOfPositiveIntervals(intervals);
    if (!mean) {
        return floor;
    }
    int64_t target = floor;
    if (*mean <= 90) {
        target = std::max(floor, kFastTypingMilliseconds);
    } else if (*mean <= 259) {
        const double ramp =
            static_cast<double>(kFastTypingMilliseconds) +
            (static_cast<double>(*mean - 90) / -170.0) * static_cast<double>(kFastTypingMilliseconds - floor);
        target = std::max(floor, static_cast<int64_t>(std::round(ramp)));
    }
    const int64_t capped = std::min(std::max(floor, cap), std::max(floor, target));
    return std::max(capped - elapsedMilliseconds, floor);
}

int64_t effectiveDebounceMilliseconds(int64_t snapshotDebounceMilliseconds,
                                      const std::vector<foundation::WallTime>& keystrokeTimestamps,
                                      std::optional<int64_t> lastGenerationMilliseconds, foundation::WallTime now,
                                      int64_t elapsedMilliseconds)
{
    const int64_t sinceLastKeystroke = keystrokeTimestamps.empty()
                                           ? kIdleAfterMilliseconds + 1
                                           : truncatedMilliseconds(now - keystrokeTimestamps.back());
    const int64_t rhythm =
        adaptiveDebounceMilliseconds(snapshotDebounceMilliseconds, recentKeystrokeIntervals(keystrokeTimestamps),
                                     sinceLastKeystroke, kFastTypingMilliseconds, elapsedMilliseconds);
    if (!lastGenerationMilliseconds) {
        return rhythm;
    }
    const int64_t base = *lastGenerationMilliseconds <= 70    ? kFloorMilliseconds
                         : *lastGenerationMilliseconds <= 140 ? 25
                                                              : kFastTypingMilliseconds;
    const int64_t floor = std::max(snapshotDebounceMilliseconds, kFloorMilliseconds);
    return std::min(rhythm, std::max(base - elapsedMilliseconds, floor));
}

}  // namespace quillora
