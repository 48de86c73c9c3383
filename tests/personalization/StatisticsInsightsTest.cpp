#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <ctime>

#include "foundation/VirtualTimeExecutor.h"
#include "personalization/CompletionStatisticsStore.h"
#include "personalization/StatisticsInsights.h"
#include "platform/sim/InMemoryUserDefaults.h"

namespace quillora {
namespace {

using foundation::WallTime;
using Range = InsightsTimeRange;
using Metric = InsightsActivityMetric;

WallTime utcHour(int year, int month, int day, int hour = 0)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    return WallTime::fromTimeIntervalSince1970(static_cast<double>(timegm(&parts)));
}

const foundation::Calendar& berlin()
{
    static const foundation::Calendar calendar = foundation::Calendar::withTimeZone("Europe/Berlin").value();
    return calendar;
}

// Noon of 2024-04-02 in Berlin (CEST), four days after the clocks went forward.
const WallTime now = utcHour(2024, 4, 2, 10);

TEST(StatisticsInsightsTest, AnEmptySnapshotGivesAnEmptySummaryForEveryRangeAndMetric)
{
    for (const Range range : allCases<Range>) {
        for (const Metric metric : allCases<Metric>) {
            EXPECT_EQ(activityBuckets({}, range, metric, now, berlin()), InsightsSummary{})
                << toRawValue(range) << " " << toRawValue(metric);
        }
    }
}

TEST(StatisticsInsightsTest, RangesCoverCalendarDaysAcrossTheChangeOfTime)
{
    // Berlin day starts: 2024-04-02 (CEST), 03-27 (6 days back, CET), 03-26 (7 days), 03-04
    // (29 days) and 03-03 (30 days); recorded out of order.
    CompletionStatisticsSnapshot snapshot;
    snapshot.dailyBuckets = {
        {utcHour(2024, 3, 26, 23), 2, 20}, {utcHour(2024, 4, 1, 22), 1, 10}, {utcHour(2024, 3, 3, 23), 4, 40},
        {utcHour(2024, 3, 25, 23), 3, 30}, {utcHour(2024, 3, 2, 23), 5, 50},
    };
    struct Case {
        Range range;
        std::vector<InsightsSummary::Point> series;
        int64_t words;
        int64_t keystrokes;
    };
    const std::vector<Case> cases = {
        {Range::day, {{utcHour(2024, 4, 1, 22), 1}}, 1, 10},
        {Range::week, {{utcHour(2024, 3, 26, 23), 2}, {utcHour(2024, 4, 1, 22), 1}}, 3, 30},
        {Range::month,
         {{utcHour(2024, 3, 3, 23), 4},
          {utcHour(2024, 3, 25, 23), 3},
          {utcHour(2024, 3, 26, 23), 2},
          {utcHour(2024, 4, 1, 22), 1}},
         10,
         100},
        {Range::allTime,
         {{utcHour(2024, 3, 2, 23), 5},
          {utcHour(2024, 3, 3, 23), 4},
          {utcHour(2024, 3, 25, 23), 3},
          {utcHour(2024, 3, 26, 23), 2},
          {utcHour(2024, 4, 1, 22), 1}},
         15,
         150},
    };
    for (const Case& test : cases) {
        const InsightsSummary summary = activityBuckets(snapshot, test.range, Metric::wordsAccepted, now, berlin());
        EXPECT_EQ(summary.series, test.series) << toRawValue(test.range);
        EXPECT_EQ(summary.wordsAccepted, test.words) << toRawValue(test.range);
        EXPECT_EQ(summary.keystrokesSaved, test.keystrokes) << toRawValue(test.range);
        EXPECT_DOUBLE_EQ(summary.timeSavedSeconds, static_cast<double>(test.keystrokes) * 0.3);
    }
}

TEST(StatisticsInsightsTest, TheSeriesShowsTheMetricAndItsAverageOverRecordedDaysOnly)
{
    CompletionStatisticsSnapshot snapshot;
    snapshot.dailyBuckets = {{utcHour(2024, 3, 20, 23), 10, 200}, {utcHour(2024, 4, 1, 22), 20, 2000}};
    const InsightsSummary words = activityBuckets(snapshot, Range::month, Metric::wordsAccepted, now, berlin());
    EXPECT_EQ(words.averageValue, 15);
    const InsightsSummary keys = activityBuckets(snapshot, Range::month, Metric::keystrokesSaved, now, berlin());
    EXPECT_EQ(keys.series,
              (std::vector<InsightsSummary::Point>{{utcHour(2024, 3, 20, 23), 200}, {utcHour(2024, 4, 1, 22), 2000}}));
    EXPECT_EQ(keys.averageValue, 1100);
    EXPECT_EQ(keys.timeSavedSeconds, 660);
}

TEST(StatisticsInsightsTest, TimeSavedIsTwoHundredKeystrokesAMinute)
{
    const std::vector<std::pair<int64_t, double>> cases = {{0, 0}, {-5, 0}, {1, 0.3}, {200, 60}, {2000, 600}};
    for (const auto& [keystrokes, seconds] : cases) {
        CompletionStatisticsSnapshot snapshot;
        snapshot.dailyBuckets = {{utcHour(2024, 4, 1, 22), 0, keystrokes}};
        EXPECT_DOUBLE_EQ(activityBuckets(snapshot, Range::day, Metric::wordsAccepted, now, berlin()).timeSavedSeconds,
                         seconds)
            << keystrokes;
    }
}

TEST(StatisticsInsightsTest, TheApplicationBreakdownSharesTheTotalWhateverTheRange)
{
    struct Case {
        const char* name;
        std::vector<InsightsAppBucket> buckets;
        Metric metric;
        std::vector<std::tuple<std::string, int64_t, int64_t>> rows;  // id, value, percent
    };
    const std::vector<Case> cases = {
        {"equal values by identifier",
         {{"c.app", 1, 0}, {"a.app", 1, 0}, {"b.app", 1, 0}},
         Metric::wordsAccepted,
         {{"a.app", 1, 33}, {"b.app", 1, 33}, {"c.app", 1, 33}}},
        {"largest first",
         {{"a.app", 1, 0}, {"b.app", 2, 0}},
         Metric::wordsAccepted,
         {{"b.app", 2, 67}, {"a.app", 1, 33}}},
        {"halves round up",
         {{"a.app", 0, 1}, {"b.app", 0, 7}},
         Metric::keystrokesSaved,
         {{"b.app", 7, 88}, {"a.app", 1, 13}}},
        {"keystrokes without words, by words",
         {{"a.app", 0, 5}, {"b.app", 2, 3}},
         Metric::wordsAccepted,
         {{"b.app", 2, 100}}},
        {"keystrokes without words, by keystrokes",
         {{"a.app", 0, 5}, {"b.app", 2, 3}},
         Metric::keystrokesSaved,
         {{"a.app", 5, 63}, {"b.app", 3, 38}}},
        {"nothing above zero", {{"a.app", 0, 0}, {"b.app", -4, 0}}, Metric::wordsAccepted, {}},
    };
    for (const Case& test : cases) {
        CompletionStatisticsSnapshot snapshot;
        snapshot.appBuckets = test.buckets;
        std::vector<InsightsAppBreakdownRow> expected;
        for (const auto& [id, value, percent] : test.rows) {
            expected.push_back({id, fallbackAppDisplayName(id), value, percent});
        }
        for (const Range range : allCases<Range>) {
            EXPECT_EQ(activityBuckets(snapshot, range, test.metric, now, berlin()).appRows, expected)
                << test.name << " " << toRawValue(range);
        }
    }
}

TEST(StatisticsInsightsTest, TheStoreComputesItsSnapshotInItsCalendar)
{
    foundation::VirtualTimeExecutor executor(utcHour(2024, 3, 31, 21));
    platform::InMemoryUserDefaults defaults;
    defaults.set(CompletionStatisticsStore::enabledKey, true);
    CompletionStatisticsStore store(defaults, berlin());
    store.recordAccepted("hello world", "com.apple.mail");
    const InsightsSummary summary = store.activityBuckets(Range::week, Metric::keystrokesSaved, now);
    EXPECT_EQ(summary.series, (std::vector<InsightsSummary::Point>{{utcHour(2024, 3, 30, 23), 11}}));
    EXPECT_EQ(summary.appRows, (std::vector<InsightsAppBreakdownRow>{{"com.apple.mail", "Apple Mail", 11, 100}}));
    EXPECT_TRUE(store.activityBuckets(Range::day, Metric::keystrokesSaved, now).series.empty());
}

TEST(StatisticsInsightsTest, TimeSavedTextsKeepTheirPointInEveryLocale)
{
    const std::vector<std::pair<double, const char*>> cases = {
        {60, "1.0 min"},         {0.3, "0.0 min"}, {600, "10 min"},    {599.9, "10.0 min"}, {3599, "60 min"},
        {3600, "1.0 hr"},        {36000, "10 hr"}, {35999, "10.0 hr"}, {0, "0 min"},        {-5, "0 min"},
        {std::nan(""), "0 min"}, {90, "1.5 min"},  {1e9, "277778 hr"},
    };
    const auto check = [&cases](const char* locale) {
        for (const auto& [seconds, text] : cases) {
            EXPECT_EQ(formattedTimeSaved(seconds), text) << seconds << " in " << locale;
        }
    };
    check("C");
    for (const char* german : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_NUMERIC, german)) {
            check(german);
            std::setlocale(LC_NUMERIC, "C");
            break;
        }
    }
}

TEST(StatisticsInsightsTest, DisplayNamesComeFromTheCatalogueElseFromTheIdentifier)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"com.apple.mail", "Apple Mail"},
        {"com.apple.Mail", "Mail"},
        {"com.microsoft.teams", "Teams"},
        {"com.jetbrains.intellij", "Xcode, JetBrains IDEs"},
        {"com.jetbrains", "Jetbrains"},
        {"com.example.myCoolApp", "Mycoolapp"},
        {"org.gnome.text-editor", "Text-Editor"},
        {"org.example.app..", "App"},
        {"single", "Single"},
        {"...", "..."},
        {"", ""},
    };
    for (const auto& [identifier, name] : cases) {
        EXPECT_EQ(appDisplayName(identifier), name) << identifier;
    }
}

TEST(StatisticsInsightsTest, EnumerationsReadBackFromTheirRawValues)
{
    EXPECT_EQ(fromRawValue<Range>("allTime"), Range::allTime);
    EXPECT_EQ(fromRawValue<Range>("year"), std::nullopt);
    EXPECT_EQ(fromRawValue<Metric>("keystrokesSaved"), Metric::keystrokesSaved);
    EXPECT_EQ(fromRawValue<Metric>("KeystrokesSaved"), std::nullopt);
}

}  // namespace
}  // namespace quillora
