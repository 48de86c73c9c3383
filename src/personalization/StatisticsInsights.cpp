#include "personalization/StatisticsInsights.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "core/CompatibilityCenterEntry.h"
#include "foundation/Text.h"

namespace quillora {

namespace {

constexpr double keystrokesPerMinute = 200;

int64_t metricValue(InsightsActivityMetric metric, int64_t wordsAccepted, int64_t keystrokesSaved)
{
    return metric == InsightsActivityMetric::wordsAccepted ? wordsAccepted : keystrokesSaved;
}

int64_t saturatingSum(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

// The first day of the range; none for every recorded day, or when the calendar fails.
std::optional<foundation::WallTime> rangeStart(InsightsTimeRange range, foundation::WallTime today,
                                               const foundation::Calendar& calendar)
{
    switch (range) {
    case InsightsTimeRange::day: return today;
    case InsightsTimeRange::week: return calendar.addingDays(-6, today);
    case InsightsTimeRange::month: return calendar.addingDays(-29, today);
    case InsightsTimeRange::allTime: return std::nullopt;
    }
    return std::nullopt;
}

std::vector<InsightsAppBreakdownRow> appBreakdown(const std::vector<InsightsAppBucket>& buckets,
                                                  InsightsActivityMetric metric)
{
    std::vector<InsightsAppBreakdownRow> rows;
    // Exact whatever the values: 32 buckets of 64 bits cannot overflow 128 bits.
    __int128 total = 0;
    for (const InsightsAppBucket& bucket : buckets) {
        const int64_t value = metricValue(metric, bucket.wordsAccepted, bucket.keystrokesSaved);
        if (value >= 1) {
            rows.push_back({bucket.bundleIdentifier, {}, value, 0});
            total += value;
        }
    }
    if (total < 1) {
        return {};
    }
    std::sort(rows.begin(), rows.end(), [](const InsightsAppBreakdownRow& a, const InsightsAppBreakdownRow& b) {
        return a.value != b.value ? a.value > b.value : a.id < b.id;
    });
    for (InsightsAppBreakdownRow& row : rows) {
        row.percent =
            static_cast<int64_t>(std::round(static_cast<double>(row.value) / static_cast<double>(total) * 100));
        row.displayName = appDisplayName(row.id);
    }
    return rows;
}

// printf's "%.Nf" without the process's locale: the decimal separator is always a point.
std::string fixed(double value, int decimals)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

}  // namespace

InsightsSummary activityBuckets(const CompletionStatisticsSnapshot& snapshot, InsightsTimeRange range,
                                InsightsActivityMetric metric, foundation::WallTime now,
                                const foundation::Calendar& calendar)
{
    std::vector<InsightsDailyBucket> days = snapshot.dailyBuckets;
    std::stable_sort(days.begin(), days.end(), [](const InsightsDailyBucket& a, const InsightsDailyBucket& b) {
        return a.dayStart < b.dayStart;
    });
    const std::optional<foundation::WallTime> start = rangeStart(range, calendar.startOfDay(now), calendar);

    InsightsSummary summary;
    double seriesSum = 0;
    for (const InsightsDailyBucket& day : days) {
        if (start && day.dayStart < *start) {
            continue;
        }
        summary.wordsAccepted = saturatingSum(summary.wordsAccepted, day.wordsAccepted);
        summary.keystrokesSaved = saturatingSum(summary.keystrokesSaved, day.keystrokesSaved);
        const int64_t value = metricValue(metric, day.wordsAccepted, day.keystrokesSaved);
        summary.series.push_back({day.dayStart, value});
        seriesSum += static_cast<double>(value);
    }
    if (summary.keystrokesSaved >= 1) {
        summary.timeSavedSeconds = static_cast<double>(summary.keystrokesSaved) / keystrokesPerMinute * 60;
    }
    if (!summary.series.empty()) {
        summary.averageValue = seriesSum / static_cast<double>(summary.series.size());
    }
    summary.appRows = appBreakdown(snapshot.appBuckets, metric);
    return summary;
}

std::string formattedTimeSaved(double seconds)
{
    if (!(seconds > 0)) {
        return "0 min";
    }
    if (seconds < 3600) {
        const double minutes = seconds / 60;
        return fixed(minutes, minutes < 10 ? 1 : 0) + " min";
    }
    const double hours = seconds / 3600;
    return fixed(hours, hours < 10 ? 1 : 0) + " hr";
}

std::string appDisplayName(std::string_view bundleIdentifier)
{
    if (const CompatibilityCenterEntry* entry = CompatibilityCenterEntry::entryForBundleIdentifier(bundleIdentifier)) {
        return entry->appName;
    }
    return fallbackAppDisplayName(bundleIdentifier);
}

std::string fallbackAppDisplayName(std::string_view bundleIdentifier)
{
    const size_t end = bundleIdentifier.find_last_not_of('.');
    if (end == std::string_view::npos) {
        return std::string(bundleIdentifier);
    }
    const std::string_view trimmed = bundleIdentifier.substr(0, end + 1);
    const size_t dot = trimmed.find_last_of('.');
    const std::string_view piece = dot == std::string_view::npos ? trimmed : trimmed.substr(dot + 1);
    return foundation::text::capitalized(piece);
}

}  // namespace quillora
