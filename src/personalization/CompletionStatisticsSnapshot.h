#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "personalization/InsightsAppBucket.h"
#include "personalization/InsightsDailyBucket.h"

namespace quillora {

// What the completion statistics have counted. The default value is the empty snapshot.
struct CompletionStatisticsSnapshot {
    static constexpr int64_t currentSchemaVersion = 2;

    int64_t schemaVersion = currentSchemaVersion;
    int64_t generatedCount = 0;
    int64_t shownCount = 0;
    int64_t acceptedCount = 0;
    int64_t suppressedCount = 0;
    // Discarded results and accepts whose insertion failed.
    int64_t droppedCount = 0;
    // Carried from reading to writing unchanged; nothing adds to it.
    std::map<std::string, int64_t> suppressionReasonCounts{};
    // Whole milliseconds, oldest first, at most 512.
    std::vector<int64_t> latencyMilliseconds{};
    // In the order the days were first recorded (oldest first after compaction).
    std::vector<InsightsDailyBucket> dailyBuckets{};
    // In the order the applications were first recorded (largest first after compaction).
    std::vector<InsightsAppBucket> appBuckets{};

    bool operator==(const CompletionStatisticsSnapshot&) const = default;

    // Whether any counter is 1 or more or any map or list holds something.
    bool hasRecordedData() const;

    // The compact JSON object of all ten fields, dates as seconds since 2001-01-01 UTC; none
    // when a text in it is not UTF-8.
    std::optional<std::string> encodedJson() const;
    // Read strictly: every one of the ten keys is required, with values of their JSON types,
    // and one bad bucket fails the whole snapshot; other keys are ignored. None when the text
    // is not such an object. The schema version is taken as stored.
    static std::optional<CompletionStatisticsSnapshot> decodedJson(std::string_view json);
};

}  // namespace quillora
