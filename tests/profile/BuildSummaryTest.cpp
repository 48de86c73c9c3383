#include "profile/BuildSummary.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

const BuildSummary summary{
    .family = "qwen-v151936",
    .vocabSize = 151936,
    .bytesBlobSize = 1'000'001,
    .trieNodeCount = 300'000,
    .trieEdgeCount = 299'999,
    .fileSize = 9'000'000,
    .tokenizerDigestHexPrefix = "0123456789abcdef",
    .ggufMetadataDigest = std::string(64, 'e'),
    .flagHistogram = {{"none", 3}, {"wordStart", 100}},
    .biasOverrideCounts =
        {{"prose", 1}, {"code", 2}, {"terminal", 3}, {"emoji", 4}, {"correction", 0}, {"singleLine", 5}},
};

TEST(BuildSummary, RoundTripsThroughJsonKeyedByFieldName)
{
    const foundation::Json json = summary.toJson();
    EXPECT_EQ(json.at("family"), "qwen-v151936");
    EXPECT_EQ(json.at("trieEdgeCount"), 299'999);
    EXPECT_EQ(json.at("flagHistogram").at("wordStart"), 100);
    EXPECT_EQ(json.at("biasOverrideCounts").size(), 6u);
    EXPECT_EQ(json.size(), 10u);
    EXPECT_EQ(BuildSummary::fromJson(foundation::parseJson(json.dump())), summary);
    EXPECT_EQ(BuildSummary::fromJson(BuildSummary{}.toJson()), BuildSummary{});
}

TEST(BuildSummary, DecodingRejectsMissingOrMistypedFields)
{
    for (const char* key : {"family", "fileSize", "flagHistogram"}) {
        foundation::Json json = summary.toJson();
        json.erase(key);
        EXPECT_THROW(BuildSummary::fromJson(json), foundation::JsonDecodingError) << key;
    }
    foundation::Json json = summary.toJson();
    json["biasOverrideCounts"]["prose"] = "many";
    EXPECT_THROW(BuildSummary::fromJson(json), foundation::JsonDecodingError);
    json = summary.toJson();
    json["vocabSize"] = 1.5;
    EXPECT_THROW(BuildSummary::fromJson(json), foundation::JsonDecodingError);
}

}  // namespace
}  // namespace quillora
