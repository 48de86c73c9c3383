#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/CompletionStatisticsRecording.h"
#include "foundation/Calendar.h"
#include "foundation/Published.h"
#include "foundation/WallTime.h"
#include "personalization/CompletionStatisticsSnapshot.h"
#include "personalization/InsightsActivityMetric.h"
#include "personalization/InsightsSummary.h"
#include "personalization/InsightsTimeRange.h"
#include "platform/UserDefaults.h"

namespace quillora {

// Counts, only while the user has switched statistics on, what becomes of suggestions and how
// much typing accepted text saved, per calendar day and per application. The switch and the
// snapshot live in the user defaults; every change of the snapshot stores the whole of it at
// once (the domain writes to disk in the background). Counters and sums stop at the largest
// 64-bit value rather than wrapping.
//
// Main thread only.
class CompletionStatisticsStore final : public CompletionStatisticsRecording {
public:
    static constexpr std::string_view enabledKey = "quilloraCompletionStatisticsEnabled";
    static constexpr std::string_view snapshotKey = "quilloraCompletionStatisticsSnapshot";
    static constexpr std::size_t maximumLatencyCount = 512;
    static constexpr std::size_t maximumDailyBucketCount = 400;
    static constexpr std::size_t maximumAppBucketCount = 32;

    // Reads the switch (off unless a Boolean says on) and the snapshot (empty when absent or
    // unreadable, its schema version raised to the current one); writes nothing. Days are
    // those of `calendar`, by default the user's current one.
    explicit CompletionStatisticsStore(platform::UserDefaults& userDefaults,
                                       foundation::Calendar calendar = foundation::Calendar());
    CompletionStatisticsStore(const CompletionStatisticsStore&) = delete;
    CompletionStatisticsStore& operator=(const CompletionStatisticsStore&) = delete;

    const foundation::Published<bool>& isEnabled() const { return isEnabled_; }
    const foundation::Published<CompletionStatisticsSnapshot>& snapshot() const { return snapshot_; }
    // The calendar whose days the buckets count.
    const foundation::Calendar& calendar() const { return calendar_; }

    // Publishes and stores a changed switch; the snapshot stays as it is.
    void setEnabled(bool enabled);
    // Empties the snapshot and stores it, whether counting is on or off.
    void reset();

    // The six reports; each does nothing while counting is off.
    void recordGenerated(std::optional<double> latency) override;
    void recordShown() override;
    void recordSuppressed() override;
    void recordAcceptance(std::optional<double> latency) override;
    void recordAccepted(const std::string& text, const std::optional<std::string>& bundleIdentifier) override;
    void recordDropped() override;

    // The insights of the current snapshot on the days of `range` before `now`.
    InsightsSummary activityBuckets(InsightsTimeRange range, InsightsActivityMetric metric,
                                    foundation::WallTime now) const;

    // A latency in seconds as it is kept: whole milliseconds, halves away from zero, negative
    // values as 0, beyond the 64-bit range the largest value; none for an absent or
    // non-finite latency.
    static std::optional<int64_t> latencyMilliseconds(std::optional<double> latencySeconds);
    // The words of accepted text: maximal runs of characters that are neither whitespace nor
    // line breaks.
    static int64_t acceptedWordCount(std::string_view text);

private:
    // Adds 1 to a counter, keeps the latency and stores the snapshot.
    void count(int64_t CompletionStatisticsSnapshot::*counter, std::optional<double> latency = std::nullopt);
    void save(const CompletionStatisticsSnapshot& snapshot);
    static void compact(CompletionStatisticsSnapshot& snapshot);

    platform::UserDefaults& userDefaults_;
    const foundation::Calendar calendar_;
    foundation::Published<bool> isEnabled_{false};
    foundation::Published<CompletionStatisticsSnapshot> snapshot_;
};

}  // namespace quillora
