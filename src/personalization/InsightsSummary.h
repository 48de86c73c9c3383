#pragma once

#include <cstdint>
#include <vector>

#include "foundation/WallTime.h"
#include "personalization/InsightsAppBreakdownRow.h"

namespace quillora {

// What the statistics tab shows for one time range and metric.
struct InsightsSummary {
    // One recorded day of the range: its start and its amount of the metric.
    struct Point {
        foundation::WallTime date{};
        int64_t value = 0;

        bool operator==(const Point&) const = default;
    };

    int64_t wordsAccepted = 0;
    int64_t keystrokesSaved = 0;
    // Saved keystrokes at 200 keystrokes a minute.
    double timeSavedSeconds = 0;
    // Oldest first; days without a bucket have no point.
    std::vector<Point> series{};
    // The mean of the series values; 0 for an empty series.
    double averageValue = 0;
    // Every application with an amount, largest first, whatever the range.
    std::vector<InsightsAppBreakdownRow> appRows{};

    bool operator==(const InsightsSummary&) const = default;
};

}  // namespace quillora
