#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Calendar.h"
#include "foundation/WallTime.h"
#include "personalization/InsightsActivityMetric.h"
#include "personalization/InsightsSummary.h"
#include "personalization/InsightsTimeRange.h"

namespace quillora {

class CompletionStatisticsStore;
class SettingsView;

// The "Statistics" section and its insights: what they show, computed from the statistics
// store's published values at each drawing.
struct StatisticsTab {
    static constexpr std::string_view trackLabel = "Track Local Statistics";
    static constexpr std::string_view offHintSymbol = "chart.bar";
    static constexpr std::string_view offHint =
        "Turn statistics on to record words accepted, keystrokes saved, and per-app usage on this computer.";
    static constexpr std::string_view resetButton = "Reset Statistics";
    static constexpr std::string_view insightsTitle = "Insights";
    static constexpr std::string_view rangePickerLabel = "Range";
    static constexpr std::string_view activityTitle = "Activity";
    static constexpr std::string_view metricPickerLabel = "Metric";
    static constexpr std::string_view noActivityText = "No activity in this range yet.";
    static constexpr std::string_view byAppTitle = "By App";
    static constexpr std::string_view noAppsText = "Accept suggestions in different apps to see usage breakdown.";
    static constexpr std::string_view dateAxisLabel = "Date";
    static constexpr std::string_view averageLabel = "Average";
    static constexpr std::string_view averageAnnotation = "avg";
};

std::string_view insightsTimeRangeLabel(InsightsTimeRange range);
std::string_view insightsActivityMetricLabel(InsightsActivityMetric metric);

struct StatisticsSection {
    bool isTrackingOn = false;
    // Whether the insights are shown; the hint is shown otherwise.
    bool showsInsights = false;
    // Usable whenever something is recorded, tracking on or off.
    bool isResetEnabled = false;

    bool operator==(const StatisticsSection&) const = default;
};

StatisticsSection statisticsSection(const CompletionStatisticsStore& store);
// The view's section; off and empty without a statistics store.
StatisticsSection statisticsSection(const SettingsView& view);

// The range and metric the insights show; a new insights view starts at these values.
struct InsightsSelection {
    InsightsTimeRange range = InsightsTimeRange::month;
    InsightsActivityMetric metric = InsightsActivityMetric::wordsAccepted;

    bool operator==(const InsightsSelection&) const = default;
};

struct InsightsCard {
    std::string symbol;
    std::string value;
    std::string caption;

    bool operator==(const InsightsCard&) const = default;
};

// One bar of the activity chart: a recorded day from its first moment to the next day's.
struct InsightsChartBar {
    foundation::WallTime dayStart{};
    foundation::WallTime dayEnd{};
    int64_t value = 0;

    bool operator==(const InsightsChartBar&) const = default;
};

struct InsightsAppRow {
    std::string id;
    std::string displayName;
    std::string value;
    // The share as "33%"; the bar fills `percent` hundredths of its track.
    std::string percentText;
    int64_t percent = 0;

    bool operator==(const InsightsAppRow&) const = default;
};

struct InsightsPresentation {
    std::array<InsightsCard, 3> cards;
    // No bars: the empty text is shown instead of the chart.
    std::vector<InsightsChartBar> bars;
    std::string valueAxisLabel;
    // The height of the average rule, only when above 0.
    std::optional<double> averageRule;
    // No rows: the empty text is shown instead.
    std::vector<InsightsAppRow> appRows;

    bool operator==(const InsightsPresentation&) const = default;
};

// The insights of a summary, numbers grouped for `locale`, each point's day taken from
// `calendar`.
InsightsPresentation insightsPresentation(const InsightsSummary& summary, InsightsActivityMetric metric,
                                          const foundation::Calendar& calendar, std::string_view locale);
// The store's insights for the selection at `now`, in the user's current locale.
InsightsPresentation insightsPresentation(const CompletionStatisticsStore& store, InsightsSelection selection,
                                          foundation::WallTime now);
// The insights of the view's statistics store at the view's current time.
InsightsPresentation insightsPresentation(const SettingsView& view, InsightsSelection selection);

}  // namespace quillora
