#pragma once

// The statistics tab's figures, computed on demand from a completion statistics snapshot.

#include <string>
#include <string_view>

#include "foundation/Calendar.h"
#include "foundation/WallTime.h"
#include "personalization/CompletionStatisticsSnapshot.h"
#include "personalization/InsightsActivityMetric.h"
#include "personalization/InsightsSummary.h"
#include "personalization/InsightsTimeRange.h"

namespace quillora {

// The totals, series and average of the days of `range` up to the day of `now` in `calendar`,
// and the breakdown of every application.
InsightsSummary activityBuckets(const CompletionStatisticsSnapshot& snapshot, InsightsTimeRange range,
                                InsightsActivityMetric metric, foundation::WallTime now,
                                const foundation::Calendar& calendar);

// "0 min" for no time; minutes below an hour and hours from then on, with one decimal below
// 10 ("9.5 min", "1.0 hr") and none from 10 ("60 min", "10 hr"). Independent of the locale.
std::string formattedTimeSaved(double seconds);

// The name of the first catalogue row that claims the application, else
// fallbackAppDisplayName of it.
std::string appDisplayName(std::string_view bundleIdentifier);

// The last dot-separated piece of the identifier in title case ("com.example.myCoolApp" gives
// "Mycoolapp"); the identifier itself when it has no such piece.
std::string fallbackAppDisplayName(std::string_view bundleIdentifier);

}  // namespace quillora
