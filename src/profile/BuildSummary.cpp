#include "profile/BuildSummary.h"

namespace quillora {
namespace {

std::map<std::string, int64_t> requireCounts(const foundation::Json& object, std::string_view key)
{
    const foundation::Json& counts = foundation::requireObject(object, key);
    std::map<std::string, int64_t> result;
    for (const auto& [name, value] : counts.items()) {
        result[name] = foundation::requireInt(counts, name);
    }
    return result;
}

}  // namespace

foundation::Json BuildSummary::toJson() const
{
    return {
        {"family", family},
        {"vocabSize", vocabSize},
        {"bytesBlobSize", bytesBlobSize},
        {"trieNodeCount", trieNodeCount},
        {"trieEdgeCount", trieEdgeCount},
        {"fileSize", fileSize},
        {"tokenizerDigestHexPrefix", tokenizerDigestHexPrefix},
        {"ggufMetadataDigest", ggufMetadataDigest},
        {"flagHistogram", flagHistogram},
        {"biasOverrideCounts", biasOverrideCounts},
    };
}

BuildSummary BuildSummary::fromJson(const foundation::Json& json)
{
    return {
        .family = foundation::requireString(json, "family"),
        .vocabSize = foundation::requireInt(json, "vocabSize"),
        .bytesBlobSize = foundation::requireInt(json, "bytesBlobSize"),
        .trieNodeCount = foundation::requireInt(json, "trieNodeCount"),
        .trieEdgeCount = foundation::requireInt(json, "trieEdgeCount"),
        .fileSize = foundation::requireInt(json, "fileSize"),
        .tokenizerDigestHexPrefix = foundation::requireString(json, "tokenizerDigestHexPrefix"),
        .ggufMetadataDigest = foundation::requireString(json, "ggufMetadataDigest"),
        .flagHistogram = requireCounts(json, "flagHistogram"),
        .biasOverrideCounts = requireCounts(json, "biasOverrideCounts"),
    };
}

}  // namespace quillora
