#include "personalization/CompletionStatisticsSnapshot.h"

#include "foundation/JsonDecoding.h"
#include "personalization/PersonalizationRecordJson.h"

namespace quillora {

using foundation::Json;

bool CompletionStatisticsSnapshot::hasRecordedData() const
{
    for (const int64_t count : {generatedCount, shownCount, acceptedCount, suppressedCount, droppedCount}) {
        if (count >= 1) {
            return true;
        }
    }
    return !suppressionReasonCounts.empty() || !latencyMilliseconds.empty() || !dailyBuckets.empty() ||
           !appBuckets.empty();
}

std::optional<std::string> CompletionStatisticsSnapshot::encodedJson() const
{
    Json daily = Json::array();
    for (const InsightsDailyBucket& bucket : dailyBuckets) {
        daily.push_back({{"dayStart", personalizationJson::dateJson(bucket.dayStart)},
                         {"wordsAccepted", bucket.wordsAccepted},
                         {"keystrokesSaved", bucket.keystrokesSaved}});
    }
    Json apps = Json::array();
    for (const InsightsAppBucket& bucket : appBuckets) {
        apps.push_back({{"bundleIdentifier", bucket.bundleIdentifier},
                        {"wordsAccepted", bucket.wordsAccepted},
                        {"keystrokesSaved", bucket.keystrokesSaved}});
    }
    const Json object = {
        {"schemaVersion", schemaVersion},
        {"generatedCount", generatedCount},
        {"shownCount", shownCount},
        {"acceptedCount", acceptedCount},
        {"suppressedCount", suppressedCount},
        {"droppedCount", droppedCount},
        {"suppressionReasonCounts", suppressionReasonCounts},
        {"latencyMilliseconds", latencyMilliseconds},
        {"dailyBuckets", std::move(daily)},
        {"appBuckets", std::move(apps)},
    };
    try {
        return object.dump();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::optional<CompletionStatisticsSnapshot> CompletionStatisticsSnapshot::decodedJson(std::string_view json)
{
    try {
        const Json object = foundation::requireObjectValue(foundation::parseJson(json), "snapshot");
        CompletionStatisticsSnapshot snapshot;
        snapshot.schemaVersion = foundation::requireInt(object, "schemaVersion");
        snapshot.generatedCount = foundation::requireInt(object, "generatedCount");
        snapshot.shownCount = foundation::requireInt(object, "shownCount");
        snapshot.acceptedCount = foundation::requireInt(object, "acceptedCount");
        snapshot.suppressedCount = foundation::requireInt(object, "suppressedCount");
        snapshot.droppedCount = foundation::requireInt(object, "droppedCount");
        snapshot.suppressionReasonCounts = foundation::requireIntObject(object, "suppressionReasonCounts");
        snapshot.latencyMilliseconds = foundation::requireIntArray(object, "latencyMilliseconds");
        for (const Json& bucket : foundation::requireArray(object, "dailyBuckets")) {
            snapshot.dailyBuckets.push_back({personalizationJson::requireDate(bucket, "dayStart"),
                                             foundation::requireInt(bucket, "wordsAccepted"),
                                             foundation::requireInt(bucket, "keystrokesSaved")});
        }
        for (const Json& bucket : foundation::requireArray(object, "appBuckets")) {
            snapshot.appBuckets.push_back({foundation::requireString(bucket, "bundleIdentifier"),
                                           foundation::requireInt(bucket, "wordsAccepted"),
                                           foundation::requireInt(bucket, "keystrokesSaved")});
        }
        return snapshot;
    } catch (const foundation::JsonDecodingError&) {
        return std::nullopt;
    }
}

}  // namespace quillora
