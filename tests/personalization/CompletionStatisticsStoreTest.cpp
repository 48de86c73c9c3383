#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <numeric>
#include <random>

#include "foundation/VirtualTimeExecutor.h"
#include "personalization/CompletionStatisticsStore.h"
#include "support/RecordingUserDefaults.h"

namespace quillora {
namespace {

using foundation::Bytes;
using foundation::WallTime;
using testing::RecordingUserDefaults;
using Snapshot = CompletionStatisticsSnapshot;

constexpr std::string_view snapshotKey = CompletionStatisticsStore::snapshotKey;
constexpr std::string_view enabledKey = CompletionStatisticsStore::enabledKey;

// A moment given in UTC.
WallTime utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return WallTime::fromTimeIntervalSince1970(static_cast<double>(timegm(&parts)));
}

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A snapshot with something in every field, a fractional date among them.
Snapshot filledSnapshot()
{
    Snapshot snapshot;
    snapshot.generatedCount = 9;
    snapshot.shownCount = 7;
    snapshot.acceptedCount = 5;
    snapshot.suppressedCount = 2;
    snapshot.droppedCount = 1;
    snapshot.suppressionReasonCounts = {{"lowConfidence", 3}, {"repeatsInput", 1}};
    snapshot.latencyMilliseconds = {120, 0, 85};
    snapshot.dailyBuckets = {{utc(2024, 5, 2) + 0.25, 4, 20}, {utc(2024, 5, 1), 1, 3}};
    snapshot.appBuckets = {{"com.apple.mail", 3, 15}, {"org.gnome.TextEditor", 2, 8}};
    return snapshot;
}

class CompletionStatisticsStoreTest : public ::testing::Test {
protected:
    CompletionStatisticsStoreTest() { executor.setWallTime(utc(2024, 5, 6, 10)); }

    std::unique_ptr<CompletionStatisticsStore> makeStore()
    {
        return std::make_unique<CompletionStatisticsStore>(defaults, berlin);
    }
    // A store that counts, with the writes so far forgotten.
    std::unique_ptr<CompletionStatisticsStore> countingStore()
    {
        defaults.set(enabledKey, true);
        auto store = makeStore();
        defaults.clearWrites();
        return store;
    }
    void store(const Snapshot& snapshot) { defaults.set(snapshotKey, bytes(snapshot.encodedJson().value())); }
    std::optional<Snapshot> stored() const
    {
        const std::optional<Bytes> data = defaults.dataValue(snapshotKey);
        if (!data) {
            return std::nullopt;
        }
        return Snapshot::decodedJson(std::string(data->begin(), data->end()));
    }
    size_t snapshotWrites() const
    {
        const std::vector<std::string> keys = defaults.writtenKeys();
        return static_cast<size_t>(std::count(keys.begin(), keys.end(), snapshotKey));
    }

    foundation::VirtualTimeExecutor executor;
    RecordingUserDefaults defaults;
    const foundation::Calendar berlin = foundation::Calendar::withTimeZone("Europe/Berlin").value();
};

// --- Stored form ---------------------------------------------------------------------------

TEST_F(CompletionStatisticsStoreTest, TheSwitchIsOnOnlyForAStoredTrue)
{
    const std::vector<std::pair<std::optional<platform::UserDefaultsValue>, bool>> cases = {
        {std::nullopt, false}, {true, true}, {false, false}, {int64_t{1}, false}, {"true", false},
    };
    for (const auto& [value, expected] : cases) {
        defaults.remove(enabledKey);
        if (value) {
            defaults.set(enabledKey, *value);
        }
        defaults.clearWrites();
        EXPECT_EQ(makeStore()->isEnabled().value(), expected);
        EXPECT_TRUE(defaults.writes().empty());
    }
}

TEST_F(CompletionStatisticsStoreTest, AStoredSnapshotIsReadStrictlyAndNeverWrittenBackAtConstruction)
{
    const std::string valid = filledSnapshot().encodedJson().value();
    const auto replaced = [&valid](std::string_view from, std::string_view to) {
        std::string json = valid;
        const size_t at = json.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return json.replace(at, from.size(), to);
    };
    Snapshot fromVersion1 = filledSnapshot();
    struct Case {
        const char* name;
        std::optional<platform::UserDefaultsValue> value;
        Snapshot expected;
    };
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, {}},
        {"valid", bytes(valid), filledSnapshot()},
        {"schema version 1", bytes(replaced("\"schemaVersion\":2", "\"schemaVersion\":1")), fromVersion1},
        {"schema version 3 stays", bytes(replaced("\"schemaVersion\":2", "\"schemaVersion\":3")),
         [] {
             Snapshot snapshot = filledSnapshot();
             snapshot.schemaVersion = 3;
             return snapshot;
         }()},
        {"an unknown key", bytes(replaced("{", "{\"future\":[1,{\"x\":true}],")), filledSnapshot()},
        {"a count written as 5.0", bytes(replaced("\"acceptedCount\":5", "\"acceptedCount\":5.0")), filledSnapshot()},
        {"no appBuckets", bytes(replaced(",\"appBuckets\"", ",\"otherBuckets\"")), {}},
        {"a string where a count belongs", bytes(replaced("\"shownCount\":7", "\"shownCount\":\"7\"")), {}},
        {"a fractional count", bytes(replaced("\"shownCount\":7", "\"shownCount\":7.5")), {}},
        {"a bad latency", bytes(replaced("[120,", "[true,")), {}},
        {"a bad reason count", bytes(replaced("\"repeatsInput\":1", "\"repeatsInput\":null")), {}},
        {"one daily bucket without words", bytes(replaced(",\"wordsAccepted\":1}", "}")), {}},
        {"an application bucket without identifier",
         bytes(replaced("\"bundleIdentifier\":\"com.apple.mail\",", "")),
         {}},
        {"not JSON", bytes("{\"schemaVersion\":2,"), {}},
        {"a JSON array", bytes("[]"), {}},
        {"text instead of data", valid, {}},
    };
    for (const Case& test : cases) {
        defaults.remove(snapshotKey);
        if (test.value) {
            defaults.set(snapshotKey, *test.value);
        }
        defaults.clearWrites();
        EXPECT_EQ(makeStore()->snapshot().value(), test.expected) << test.name;
        EXPECT_TRUE(defaults.writes().empty()) << test.name;
        EXPECT_EQ(defaults.value(snapshotKey), test.value) << test.name;
    }
}

TEST_F(CompletionStatisticsStoreTest, AnUnreadableSnapshotStaysStoredUntilTheNextSave)
{
    defaults.set(enabledKey, true);
    defaults.set(snapshotKey, bytes("not json"));
    auto store = makeStore();
    EXPECT_EQ(defaults.dataValue(snapshotKey), bytes("not json"));
    store->recordShown();
    Snapshot expected;
    expected.shownCount = 1;
    EXPECT_EQ(stored(), expected);
}

TEST_F(CompletionStatisticsStoreTest, ASavedSnapshotReadsBackEqualAndCompact)
{
    store(filledSnapshot());
    {
        auto store = countingStore();
        store->recordAccepted("two words", "com.apple.Notes");
        store->recordGenerated(0.25);
    }
    auto reread = makeStore();
    Snapshot expected = filledSnapshot();
    expected.generatedCount = 10;
    expected.latencyMilliseconds.push_back(250);
    expected.dailyBuckets.push_back({utc(2024, 5, 5, 22), 2, 9});
    expected.appBuckets.push_back({"com.apple.Notes", 2, 9});
    EXPECT_EQ(reread->snapshot().value(), expected);

    const std::string json = expected.encodedJson().value();
    EXPECT_EQ(json.find_first_of(" \n\t"), std::string::npos) << json;
    EXPECT_NE(json.find("\"dayStart\":736300800.25"), std::string::npos) << json;
}

// --- The switch ----------------------------------------------------------------------------

TEST_F(CompletionStatisticsStoreTest, SwitchingPublishesAndStoresTheBooleanOnlyOnAChange)
{
    store(filledSnapshot());
    auto store = makeStore();
    std::vector<bool> published;
    const foundation::Subscription subscription =
        store->isEnabled().publisher().dropFirst().sink([&](bool value) { published.push_back(value); });
    defaults.clearWrites();

    store->setEnabled(false);
    EXPECT_TRUE(defaults.writes().empty());
    store->setEnabled(true);
    store->setEnabled(true);
    store->setEnabled(false);
    EXPECT_EQ(published, (std::vector<bool>{true, false}));
    EXPECT_EQ(defaults.writes(), (std::vector<RecordingUserDefaults::Write>{{std::string(enabledKey), true},
                                                                            {std::string(enabledKey), false}}));
    EXPECT_EQ(store->snapshot().value(), filledSnapshot());
}

TEST_F(CompletionStatisticsStoreTest, WhileOffNothingIsCountedOrWritten)
{
    store(filledSnapshot());
    auto store = makeStore();
    defaults.clearWrites();
    store->recordGenerated(0.1);
    store->recordShown();
    store->recordSuppressed();
    store->recordDropped();
    store->recordAcceptance(0.2);
    store->recordAccepted("hello world", "com.apple.mail");
    EXPECT_EQ(store->snapshot().value(), filledSnapshot());
    EXPECT_TRUE(defaults.writes().empty());
}

TEST_F(CompletionStatisticsStoreTest, ResetEmptiesAndSavesWhetherOnOrOffAndKeepsTheSwitch)
{
    for (const bool enabled : {false, true}) {
        defaults.set(enabledKey, enabled);
        store(filledSnapshot());
        auto store = makeStore();
        defaults.clearWrites();
        store->reset();
        EXPECT_EQ(store->snapshot().value(), Snapshot());
        EXPECT_EQ(stored(), Snapshot());
        EXPECT_EQ(defaults.writtenKeys(), std::vector<std::string>{std::string(snapshotKey)});
        EXPECT_EQ(store->isEnabled().value(), enabled);
    }
}

TEST(CompletionStatisticsSnapshotTest, HasRecordedDataOnceAnyCounterOrListHoldsSomething)
{
    EXPECT_FALSE(Snapshot().hasRecordedData());
    Snapshot negative;
    negative.generatedCount = -3;
    EXPECT_FALSE(negative.hasRecordedData());
    const std::vector<std::function<void(Snapshot&)>> changes = {
        [](Snapshot& s) { s.generatedCount = 1; },
        [](Snapshot& s) { s.shownCount = 1; },
        [](Snapshot& s) { s.acceptedCount = 1; },
        [](Snapshot& s) { s.suppressedCount = 1; },
        [](Snapshot& s) { s.droppedCount = 1; },
        [](Snapshot& s) { s.suppressionReasonCounts["x"] = 0; },
        [](Snapshot& s) { s.latencyMilliseconds.push_back(0); },
        [](Snapshot& s) { s.dailyBuckets.push_back({}); },
        [](Snapshot& s) {
            s.appBuckets.push_back({"a", 0, 0});
        },
    };
    for (size_t index = 0; index < changes.size(); ++index) {
        Snapshot snapshot;
        changes[index](snapshot);
        EXPECT_TRUE(snapshot.hasRecordedData()) << index;
    }
}

// --- Counters and latencies ----------------------------------------------------------------

TEST_F(CompletionStatisticsStoreTest, EachReportCountsOnceAndSavesOnce)
{
    auto store = countingStore();
    store->recordGenerated(std::nullopt);
    store->recordShown();
    store->recordShown();
    store->recordSuppressed();
    store->recordDropped();
    store->recordAcceptance(std::nullopt);
    store->recordAccepted("ok", std::nullopt);
    Snapshot expected;
    expected.generatedCount = 1;
    expected.shownCount = 2;
    expected.suppressedCount = 1;
    expected.droppedCount = 1;
    expected.acceptedCount = 1;
    expected.dailyBuckets = {{utc(2024, 5, 5, 22), 1, 2}};
    EXPECT_EQ(store->snapshot().value(), expected);
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(snapshotWrites(), 7u);
    EXPECT_EQ(defaults.writes().size(), 7u);
}

TEST_F(CompletionStatisticsStoreTest, LatenciesAreKeptInWholeMilliseconds)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<std::optional<double>, std::optional<int64_t>>> cases = {
        {0.0004, 0},
        {0.0005, 1},
        {1.2345, 1235},
        {-0.0006, 0},
        {-3.0, 0},
        {0.0, 0},
        {std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt},
        {infinity, std::nullopt},
        {-infinity, std::nullopt},
        {1e300, std::numeric_limits<int64_t>::max()},
    };
    for (const auto& [seconds, milliseconds] : cases) {
        const std::string label = seconds ? std::to_string(*seconds) : "none";
        store(Snapshot());
        auto store = countingStore();
        store->recordGenerated(seconds);
        store->recordAcceptance(seconds);
        const std::vector<int64_t> expected = milliseconds ? std::vector<int64_t>{*milliseconds, *milliseconds}
                                                           : std::vector<int64_t>{};
        EXPECT_EQ(store->snapshot().value().latencyMilliseconds, expected) << label;
        EXPECT_EQ(store->snapshot().value().generatedCount, 1) << label;
        EXPECT_EQ(snapshotWrites(), 2u) << label;
    }
}

TEST_F(CompletionStatisticsStoreTest, The513thLatencyPushesOutTheOldest)
{
    auto store = countingStore();
    for (int index = 1; index <= 513; ++index) {
        store->recordGenerated(index / 1000.0);
    }
    const std::vector<int64_t>& latencies = store->snapshot().value().latencyMilliseconds;
    ASSERT_EQ(latencies.size(), 512u);
    EXPECT_EQ(latencies.front(), 2);
    EXPECT_EQ(latencies.back(), 513);
    EXPECT_EQ(snapshotWrites(), 513u);
}

TEST_F(CompletionStatisticsStoreTest, CountersAndSumsStopAtTheLargestValue)
{
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    Snapshot nearlyFull;
    nearlyFull.shownCount = largest;
    nearlyFull.dailyBuckets = {{utc(2024, 5, 5, 22), largest - 1, largest}};
    nearlyFull.appBuckets = {{"com.apple.mail", largest, 1}};
    store(nearlyFull);
    auto store = countingStore();
    store->recordShown();
    store->recordAccepted("hello world", "com.apple.mail");
    Snapshot expected = nearlyFull;
    expected.dailyBuckets = {{utc(2024, 5, 5, 22), largest, largest}};
    expected.appBuckets = {{"com.apple.mail", largest, 12}};
    EXPECT_EQ(store->snapshot().value(), expected);
}

// --- Accepted text -------------------------------------------------------------------------

TEST_F(CompletionStatisticsStoreTest, AcceptedTextCountsWordsAndCharacters)
{
    struct Case {
        const char* text;
        std::optional<std::pair<int64_t, int64_t>> counts;  // none: nothing recorded
    };
    const std::vector<Case> cases = {
        {"  ", std::pair{0, 2}},
        {"", std::nullopt},
        {"hello world", std::pair{2, 11}},
        {"caf"
         "e\u0301",
         std::pair{1, 4}},
        {"e\u0301", std::pair{1, 1}},
        {"one\ttwo", std::pair{2, 7}},
        {"one\ntwo", std::pair{2, 7}},
        {"one\r\ntwo", std::pair{2, 7}},
        {"one\u2028two", std::pair{2, 7}},
        {"one\u00a0two three", std::pair{3, 13}},
        {" lead and trail ", std::pair{3, 16}},
        {"\U0001F44D\U0001F3FD", std::pair{1, 1}},
    };
    for (const Case& test : cases) {
        store(Snapshot());
        auto store = countingStore();
        store->recordAccepted(test.text, std::nullopt);
        std::vector<InsightsDailyBucket> expected;
        if (test.counts) {
            expected.push_back({utc(2024, 5, 5, 22), test.counts->first, test.counts->second});
        }
        EXPECT_EQ(store->snapshot().value().dailyBuckets, expected) << test.text;
        EXPECT_EQ(snapshotWrites(), test.counts ? 1u : 0u) << test.text;
    }
}

TEST_F(CompletionStatisticsStoreTest, AcceptsAddUpPerDayAndPerExactBundleIdentifier)
{
    auto store = countingStore();
    store->recordAccepted("hello world", std::nullopt);
    store->recordAccepted("again", std::string());
    EXPECT_EQ(store->snapshot().value().dailyBuckets, (std::vector<InsightsDailyBucket>{{utc(2024, 5, 5, 22), 3, 16}}));
    EXPECT_TRUE(store->snapshot().value().appBuckets.empty());

    store->recordAccepted("one", "com.apple.mail");
    store->recordAccepted("two", "com.apple.Mail");
    store->recordAccepted("three four", "com.apple.mail");
    EXPECT_EQ(store->snapshot().value().appBuckets,
              (std::vector<InsightsAppBucket>{{"com.apple.mail", 3, 13}, {"com.apple.Mail", 1, 3}}));
}

// --- Compaction ----------------------------------------------------------------------------

TEST_F(CompletionStatisticsStoreTest, The401stDayDropsTheOldestAndSortsTheDays)
{
    // 400 earlier days, recorded out of order.
    Snapshot full;
    for (int day = 1; day <= 400; ++day) {
        full.dailyBuckets.push_back({utc(2024, 5, 5, 22) - 86400.0 * day, day, day});
    }
    std::shuffle(full.dailyBuckets.begin(), full.dailyBuckets.end(), std::mt19937(7));

    // At the limit, an accept on a recorded day keeps the recorded order.
    store(full);
    executor.setWallTime(utc(2024, 5, 4, 10));
    auto store = countingStore();
    store->recordAccepted("x", std::nullopt);
    Snapshot atLimit = full;
    for (InsightsDailyBucket& bucket : atLimit.dailyBuckets) {
        if (bucket.dayStart == utc(2024, 5, 3, 22)) {
            bucket = {bucket.dayStart, 3, 3};
        }
    }
    EXPECT_EQ(store->snapshot().value(), atLimit);

    executor.setWallTime(utc(2024, 5, 6, 10));
    store->recordAccepted("x", std::nullopt);
    const std::vector<InsightsDailyBucket>& days = store->snapshot().value().dailyBuckets;
    ASSERT_EQ(days.size(), 400u);
    EXPECT_TRUE(
        std::is_sorted(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.dayStart < b.dayStart; }));
    EXPECT_EQ(days.front().dayStart, utc(2024, 5, 5, 22) - 86400.0 * 399);
    EXPECT_EQ(days.back(), (InsightsDailyBucket{utc(2024, 5, 5, 22), 1, 1}));
}

TEST_F(CompletionStatisticsStoreTest, The33rdApplicationKeepsTheLargest32)
{
    // 32 applications with sums 2 to 33 (words + keystrokes), recorded smallest first;
    // "b.tie" sums 2 like the new "a.tie" ("x" has 1 word and 1 keystroke).
    Snapshot full;
    full.appBuckets.push_back({"b.tie", 1, 1});
    for (int sum = 3; sum <= 33; ++sum) {
        full.appBuckets.push_back({"app." + std::to_string(sum), 0, sum});
    }
    store(full);
    auto store = countingStore();
    store->recordAccepted("x", "app.10");
    EXPECT_EQ(store->snapshot().value().appBuckets[8], (InsightsAppBucket{"app.10", 1, 11}));
    EXPECT_EQ(store->snapshot().value().appBuckets.size(), 32u);

    store->recordAccepted("x", "a.tie");
    const std::vector<InsightsAppBucket>& apps = store->snapshot().value().appBuckets;
    ASSERT_EQ(apps.size(), 32u);
    EXPECT_EQ(apps.front(), (InsightsAppBucket{"app.33", 0, 33}));
    EXPECT_EQ(apps[apps.size() - 3], (InsightsAppBucket{"app.4", 0, 4}));
    EXPECT_EQ(apps[apps.size() - 2], (InsightsAppBucket{"app.3", 0, 3}));
    EXPECT_EQ(apps.back(), (InsightsAppBucket{"a.tie", 1, 1}));
}

// --- Calendar days -------------------------------------------------------------------------

TEST_F(CompletionStatisticsStoreTest, AcceptsGoToTheirCalendarDayInTheUsersZone)
{
    struct Case {
        const char* name;
        std::vector<WallTime> moments;
        std::vector<WallTime> dayStarts;
    };
    const std::vector<Case> cases = {
        // 23:30 and 00:30 in Berlin (CEST, UTC+2).
        {"around midnight",
         {utc(2024, 6, 10, 21, 30), utc(2024, 6, 10, 22, 30)},
         {utc(2024, 6, 9, 22), utc(2024, 6, 10, 22)}},
        // 2024-03-31 has 23 hours: 00:30 CET, 12:00 and 23:30 CEST.
        {"spring forward",
         {utc(2024, 3, 30, 23, 30), utc(2024, 3, 31, 10), utc(2024, 3, 31, 21, 30)},
         {utc(2024, 3, 30, 23)}},
        // 2024-10-27 has 25 hours: 00:30 CEST, 02:30 CET (the second one) and 23:30 CET.
        {"fall back",
         {utc(2024, 10, 26, 22, 30), utc(2024, 10, 27, 1, 30), utc(2024, 10, 27, 22, 30)},
         {utc(2024, 10, 26, 22)}},
    };
    for (const Case& test : cases) {
        store(Snapshot());
        auto store = countingStore();
        for (const WallTime moment : test.moments) {
            executor.setWallTime(moment);
            store->recordAccepted("word", std::nullopt);
        }
        std::vector<WallTime> dayStarts;
        for (const InsightsDailyBucket& bucket : store->snapshot().value().dailyBuckets) {
            dayStarts.push_back(bucket.dayStart);
        }
        EXPECT_EQ(dayStarts, test.dayStarts) << test.name;
    }
}

}  // namespace
}  // namespace quillora
