#include "personalization/CompletionStatisticsStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "personalization/StatisticsInsights.h"

namespace quillora {

namespace text = foundation::text;

namespace {

constexpr int64_t largest = std::numeric_limits<int64_t>::max();

// Counts only grow; a stored value that is already negative stays exact.
int64_t adding(int64_t value, int64_t amount)
{
    int64_t sum = 0;
    return __builtin_add_overflow(value, amount, &sum) ? largest : sum;
}

CompletionStatisticsSnapshot loadSnapshot(const platform::UserDefaults& userDefaults)
{
    const std::optional<foundation::Bytes> data = userDefaults.dataValue(CompletionStatisticsStore::snapshotKey);
    if (!data) {
        return {};
    }
    std::optional<CompletionStatisticsSnapshot> snapshot = CompletionStatisticsSnapshot::decodedJson(
        std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!snapshot) {
        return {};
    }
    snapshot->schemaVersion = std::max(snapshot->schemaVersion, CompletionStatisticsSnapshot::currentSchemaVersion);
    return std::move(*snapshot);
}

}  // namespace

CompletionStatisticsStore::CompletionStatisticsStore(platform::UserDefaults& userDefaults,
                                                     foundation::Calendar calendar)
    : userDefaults_(userDefaults), calendar_(std::move(calendar))
{
    foundation::assertMainThread();
    isEnabled_.set(userDefaults_.boolValue(enabledKey).value_or(false));
    snapshot_.set(loadSnapshot(userDefaults_));
}

void CompletionStatisticsStore::setEnabled(bool enabled)
{
    foundation::assertMainThread();
    if (enabled == isEnabled_.value()) {
        return;
    }
    isEnabled_.set(enabled);
    userDefaults_.set(enabledKey, enabled);
}

void CompletionStatisticsStore::reset()
{
    foundation::assertMainThread();
    save(CompletionStatisticsSnapshot());
}

void CompletionStatisticsStore::recordGenerated(std::optional<double> latency)
{
    count(&CompletionStatisticsSnapshot::generatedCount, latency);
}

void CompletionStatisticsStore::recordShown() { count(&CompletionStatisticsSnapshot::shownCount); }

void CompletionStatisticsStore::recordSuppressed() { count(&CompletionStatisticsSnapshot::suppressedCount); }

void CompletionStatisticsStore::recordAcceptance(std::optional<double> latency)
{
    count(&CompletionStatisticsSnapshot::acceptedCount, latency);
}

void CompletionStatisticsStore::recordDropped() { count(&CompletionStatisticsSnapshot::droppedCount); }

void CompletionStatisticsStore::count(int64_t CompletionStatisticsSnapshot::*counter, std::optional<double> latency)
{
    foundation::assertMainThread();
    if (!isEnabled_.value()) {
        return;
    }
    CompletionStatisticsSnapshot snapshot = snapshot_.value();
    snapshot.*counter = adding(snapshot.*counter, 1);
    if (const std::optional<int64_t> milliseconds = latencyMilliseconds(latency)) {
        std::vector<int64_t>& latencies = snapshot.latencyMilliseconds;
        latencies.push_back(*milliseconds);
        if (latencies.size() > maximumLatencyCount) {
            latencies.erase(latencies.begin(), latencies.end() - maximumLatencyCount);
        }
    }
    save(snapshot);
}

void CompletionStatisticsStore::recordAccepted(const std::string& text,
                                               const std::optional<std::string>& bundleIdentifier)
{
    foundation::assertMainThread();
    if (!isEnabled_.value()) {
        return;
    }
    const int64_t words = acceptedWordCount(text);
    const auto characters = static_cast<int64_t>(text::characterCount(text));
    if (words < 1 && characters < 1) {
        return;
    }
    CompletionStatisticsSnapshot snapshot = snapshot_.value();

    // One calendar computation per accept, not one per recorded day.
    const foundation::Calendar::DayInterval today = calendar_.dayInterval(foundation::WallTime::now());
    const auto day =
        std::find_if(snapshot.dailyBuckets.begin(), snapshot.dailyBuckets.end(),
                     [&today](const InsightsDailyBucket& bucket) { return today.contains(bucket.dayStart); });
    if (day == snapshot.dailyBuckets.end()) {
        snapshot.dailyBuckets.push_back({today.start, words, characters});
    } else {
        day->wordsAccepted = adding(day->wordsAccepted, words);
        day->keystrokesSaved = adding(day->keystrokesSaved, characters);
    }

    if (bundleIdentifier && !bundleIdentifier->empty()) {
        const auto app =
            std::find_if(snapshot.appBuckets.begin(), snapshot.appBuckets.end(),
                         [&](const InsightsAppBucket& bucket) { return bucket.bundleIdentifier == *bundleIdentifier; });
        if (app == snapshot.appBuckets.end()) {
            snapshot.appBuckets.push_back({*bundleIdentifier, words, characters});
        } else {
            app->wordsAccepted = adding(app->wordsAccepted, words);
            app->keystrokesSaved = adding(app->keystrokesSaved, characters);
        }
    }

    compact(snapshot);
    save(snapshot);
}

void CompletionStatisticsStore::compact(CompletionStatisticsSnapshot& snapshot)
{
    std::vector<InsightsDailyBucket>& days = snapshot.dailyBuckets;
    if (days.size() > maximumDailyBucketCount) {
        std::stable_sort(days.begin(), days.end(), [](const InsightsDailyBucket& a, const InsightsDailyBucket& b) {
            return a.dayStart < b.dayStart;
        });
        days.erase(days.begin(), days.end() - maximumDailyBucketCount);
    }
    std::vector<InsightsAppBucket>& apps = snapshot.appBuckets;
    if (apps.size() > maximumAppBucketCount) {
        // Summed in 128 bits: two sums near the 64-bit limit still compare correctly.
        const auto sum = [](const InsightsAppBucket& bucket) {
            return static_cast<__int128>(bucket.wordsAccepted) + bucket.keystrokesSaved;
        };
        std::stable_sort(apps.begin(), apps.end(), [&sum](const InsightsAppBucket& a, const InsightsAppBucket& b) {
            return sum(a) != sum(b) ? sum(a) > sum(b) : a.bundleIdentifier < b.bundleIdentifier;
        });
        apps.resize(maximumAppBucketCount);
    }
}

void CompletionStatisticsStore::save(const CompletionStatisticsSnapshot& snapshot)
{
    snapshot_.set(snapshot);
    if (const std::optional<std::string> json = snapshot.encodedJson()) {
        userDefaults_.set(snapshotKey, foundation::Bytes(json->begin(), json->end()));
    }
}

InsightsSummary CompletionStatisticsStore::activityBuckets(InsightsTimeRange range, InsightsActivityMetric metric,
                                                           foundation::WallTime now) const
{
    foundation::assertMainThread();
    return quillora::activityBuckets(snapshot_.value(), range, metric, now, calendar_);
}

std::optional<int64_t> CompletionStatisticsStore::latencyMilliseconds(std::optional<double> latencySeconds)
{
    if (!latencySeconds || !std::isfinite(*latencySeconds)) {
        return std::nullopt;
    }
    // std::round rounds halves away from zero; 2^63 is the first double past the range.
    const double milliseconds = std::round(*latencySeconds * 1000);
    if (!(milliseconds > 0)) {
        return 0;
    }
    return milliseconds >= 9223372036854775808.0 ? largest : static_cast<int64_t>(milliseconds);
}

int64_t CompletionStatisticsStore::acceptedWordCount(std::string_view text)
{
    int64_t words = 0;
    bool inWord = false;
    for (const std::string_view character : text::characters(text)) {
        const bool separates = text::isWhitespaceCharacter(character) || text::isNewlineCharacter(character);
        if (!separates && !inWord) {
            ++words;
        }
        inWord = !separates;
    }
    return words;
}

}  // namespace quillora
