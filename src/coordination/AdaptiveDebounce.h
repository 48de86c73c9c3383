#pragma once

// How long the presentation of a result is held back: from the user's debounce setting, the
// rhythm of the last keystrokes and how long the last generation took. Fast typing lengthens
// the delay up to 55 ms; slow typing and fast generations shrink it to the floor (the
// setting, at least 12 ms). Pure functions; the coordinator keeps the keystroke timestamps.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/WallTime.h"

namespace quillora {

// The most keystroke timestamps kept.
inline constexpr size_t kKeystrokeTimestampLimit = 5;

// Appends `now`, dropping the oldest entry when the list already held the limit.
void recordKeystrokeTimestamp(std::vector<foundation::WallTime>& timestamps, foundation::WallTime now);

// The whole milliseconds between consecutive timestamps (oldest first), truncated and never
// negative; empty with fewer than two timestamps.
std::vector<int64_t> recentKeystrokeIntervals(const std::vector<foundation::WallTime>& timestamps);

// The truncated mean of the intervals of at least 1 ms; none when there is no such interval.
std::optional<int64_t> meanOfPositiveIntervals(const std::vector<int64_t>& intervals);

// The typing-rhythm debounce: `minimum` raised to 12 is the floor; idle typing (more than
// 350 ms since the last key) or no rhythm gives the floor; a mean interval up to 90 ms gives
// 55, falling linearly to the floor at 260 ms; the result is capped at `cap`, less the
// milliseconds already spent, and never below the floor.
int64_t adaptiveDebounceMilliseconds(int64_t minimum, const std::vector<int64_t>& intervals,
                                     int64_t millisecondsSinceLastKeystroke, int64_t cap, int64_t elapsedMilliseconds);

// The debounce of a scheduled cycle: the rhythm debounce over the settings snapshot's
// effective debounce, limited by the last generation's duration (70 ms or less pins it to the
// floor, up to 140 ms allows 25 ms, slower lets the rhythm decide up to 55 ms).
// `elapsedMilliseconds` is what was already spent before scheduling.
int64_t effectiveDebounceMilliseconds(int64_t snapshotDebounceMilliseconds,
                                      const std::vector<foundation::WallTime>& keystrokeTimestamps,
                                      std::optional<int64_t> lastGenerationMilliseconds, foundation::WallTime now,
                                      int64_t elapsedMilliseconds);

}  // namespace quillora
