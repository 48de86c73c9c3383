#include <gtest/gtest.h>

#include <set>

#include "core/BuildConfiguration.h"
#include "foundation/Text.h"
#include "local_models/DownloadableRuntimeModel.h"

namespace quillora {
namespace {

TEST(ModelCatalogueTest, EntriesInOrderWithTheirSizesTiersAndLabels)
{
    struct Row {
        const char* filename;
        const char* displayName;
        double gigabytes;
        const char* quantization;
        const char* speed;
        const char* quality;
        const char* hardware;
        RuntimeModelTier tier;
        RuntimeModelMemoryEstimate::Range activeMegabytes;
        int64_t recommendedGigabytes;
        bool isAdvanced;
        int64_t expectedSizeBytes;
    };
    const Row rows[] = {
        {"Qwen3.5-0.8B-Base.i1-Q6_K.gguf",
         "Qwen3.5-0.8B-Base.i1-Q6_K",
         0.6,
         "Q6_K",
         "Very fast",
         "Good",
         "x86-64 + ARM64",
         RuntimeModelTier::fastest,
         {900, 1400},
         8,
         false,
         629744512},
        {"Qwen3.5-2B-Base.i1-Q4_K_M.gguf",
         "Qwen3.5-2B-Base.i1-Q4_K_M",
         1.2,
         "Q4_K_M",
         "Very fast",
         "Better",
         "x86-64 + ARM64",
         RuntimeModelTier::fast,
         {1800, 2800},
         8,
         false,
         1274397056},
        {"Qwen3.5-4B-Base.i1-Q4_K_M.gguf",
         "Qwen3.5-4B-Base.i1-Q4_K_M",
         2.5,
         "Q4_K_M",
         "Medium",
         "High",
         "16 GB+ memory",
         RuntimeModelTier::quality,
         {3400, 5400},
         16,
         false,
         2708804864},
        {"gemma-4-E2B.i1-Q6_K.gguf",
         "gemma-4-E2B.i1-Q6_K",
         3.6,
         "Q6_K",
         "Medium",
         "High",
         "16 GB+ memory",
         RuntimeModelTier::balanced,
         {4400, 6800},
         16,
         true,
         3845328608},
        {"gemma-4-E4B.i1-Q4_K_M.gguf",
         "gemma-4-E4B.i1-Q4_K_M",
         5.0,
         "Q4_K_M",
         "Slower",
         "Very high",
         "24 GB+ memory",
         RuntimeModelTier::proQuality,
         {6600, 9800},
         24,
         true,
         5335274240},
    };
    const auto& catalog = DownloadableRuntimeModel::catalog();
    ASSERT_EQ(catalog.size(), std::size(rows));
    EXPECT_EQ(&catalog, &DownloadableRuntimeModel::catalog());
    for (size_t i = 0; i < catalog.size(); ++i) {
        const auto& model = catalog[i];
        const Row& row = rows[i];
        SCOPED_TRACE(row.filename);
        EXPECT_EQ(model.filename, row.filename);
        EXPECT_EQ(model.id(), row.filename);
        EXPECT_EQ(model.displayName, row.displayName);
        EXPECT_EQ(model.approximateSizeInGigabytes, row.gigabytes);
        EXPECT_EQ(model.quantization, row.quantization);
        EXPECT_EQ(model.speedLabel, row.speed);
        EXPECT_EQ(model.qualityLabel, row.quality);
        EXPECT_EQ(model.hardwareLabel, row.hardware);
        EXPECT_EQ(model.tier, row.tier);
        EXPECT_EQ(model.memoryEstimate.activeMemoryRangeMegabytes, row.activeMegabytes);
        EXPECT_EQ(model.memoryEstimate.recommendedSystemMemoryGigabytes, row.recommendedGigabytes);
        EXPECT_EQ(model.isAdvanced, row.isAdvanced);
        EXPECT_EQ(model.expectedSizeBytes, row.expectedSizeBytes);
        EXPECT_TRUE(model.alternateFilenames.empty());
        EXPECT_EQ(model.codeProfile,
                  "Code-adjacent prose only: comments, docs, prompts, reviews, and support text. Not a dedicated "
                  "code-completion model.");
        EXPECT_EQ(model.licenseNote,
                  "Downloaded separately from the upstream model repository; review the source license before "
                  "regulated or commercial redistribution.");
    }
}

TEST(ModelCatalogueTest, EntryTexts)
{
    const std::string englishFirst =
        "English-first autocomplete; follows other languages when the prompt and surrounding text are clear.";
    struct Texts {
        const char* summary;
        const char* bestFor;
        std::string languageProfile;
        const char* note;
    };
    const Texts texts[] = {
        {"Smallest continuation model for the lowest latency autocomplete path.",
         "Fast typing, older computers, low-memory laptops, and short completions.", englishFirst,
         "Best low-RAM choice; estimates include app/runtime overhead, not just file size."},
        {"Recommended everyday continuation model with a quality jump over the smallest option.",
         "Default fast writing on modern x86-64 computers and base ARM64 machines.", englishFirst,
         "Good next step when the tiny model feels too terse but latency still matters."},
        {"Higher-quality continuation model for stronger sentence planning and multilingual flow.",
         "Computers with 16 GB+ memory and users who prefer accuracy over lowest latency.",
         "Multilingual-friendly for major European languages such as French, Spanish, German, Italian, and "
         "Portuguese.",
         "Use when completions can be a little heavier in exchange for better wording."},
        {"Compact Gemma 4 continuation model with stronger context use than the smallest local defaults.",
         "Users who want a quality lift for notes and replies while staying below pro-model size.", englishFirst,
         "Advanced balanced option; benchmark latency before making it a daily default."},
        {"Largest curated continuation model for higher-quality wording on high-memory computers.",
         "Computers with extra memory and users who prefer richer writing suggestions.",
         "Strong multilingual candidate for common European-language writing and richer wording.",
         "Pro option for quality testing; keep smaller models as the default hot path."},
    };
    const auto& catalog = DownloadableRuntimeModel::catalog();
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(catalog[i].filename);
        EXPECT_EQ(catalog[i].summary, texts[i].summary);
        EXPECT_EQ(catalog[i].bestFor, texts[i].bestFor);
        EXPECT_EQ(catalog[i].languageProfile, texts[i].languageProfile);
        EXPECT_EQ(catalog[i].memoryEstimate.note, texts[i].note);
    }
}

TEST(ModelCatalogueTest, DownloadAddressesAndDigestsComeFromTheBuildConfiguration)
{
    namespace config = buildConfiguration;
    const std::pair<std::string_view, std::string_view> configured[] = {
        {config::qwen35_0_8bRepository, config::qwen35_0_8bSha256},
        {config::qwen35_2bRepository, config::qwen35_2bSha256},
        {config::qwen35_4bRepository, config::qwen35_4bSha256},
        {config::gemma4E2bRepository, config::gemma4E2bSha256},
        {config::gemma4E4bRepository, config::gemma4E4bSha256},
    };
    const auto& catalog = DownloadableRuntimeModel::catalog();
    std::set<std::string> addresses;
    for (size_t i = 0; i < catalog.size(); ++i) {
        const auto& model = catalog[i];
        const auto& [repository, digest] = configured[i];
        EXPECT_EQ(model.downloadURL, "https://" + std::string(config::modelDownloadHost) + "/" +
                                         std::string(config::modelDownloadAccount) + "/" + std::string(repository) +
                                         "/resolve/main/" + model.filename + "?download=true");
        addresses.insert(model.downloadURL);
        if (digest.empty()) {
            EXPECT_EQ(model.sha256, std::nullopt) << model.filename;
        } else {
            ASSERT_TRUE(model.sha256.has_value());
            EXPECT_EQ(model.sha256->size(), 64u);
            EXPECT_EQ(*model.sha256, foundation::text::lowercased(digest));
        }
    }
    EXPECT_EQ(addresses.size(), catalog.size());
}

TEST(ModelCatalogueTest, QuantizationLabelFromFileName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"model-UD-Q4_K_XL.gguf", "UD-Q4_K_XL"},
        {"Qwen3.5-0.8B-Base.i1-Q6_K.gguf", "Q6_K"},
        {"/some/folder/gemma-4-E4B.i1-Q4_K_M.gguf", "Q4_K_M"},
        {"model-q4_k_m.gguf", "Unknown quantization"},
        {"model-Q4_K_M-extra.gguf", "Unknown quantization"},
        {"model.Q8_0.gguf", "Unknown quantization"},  // digits are not part of the suffix
        {"model.Q5_K_S", "Unknown quantization"},  // the last extension is dropped first
        {"model-Q5_K_S", "Q5_K_S"},
        {"", "Unknown quantization"},
    };
    for (const auto& [filename, label] : cases) {
        EXPECT_EQ(quantizationLabel(filename), label) << filename;
    }
}

TEST(ModelCatalogueTest, TierRawValuesAreTheCaseNames)
{
    for (const RuntimeModelTier tier : allCases<RuntimeModelTier>) {
        EXPECT_EQ(fromRawValue<RuntimeModelTier>(toRawValue(tier)), tier);
    }
    EXPECT_EQ(toRawValue(RuntimeModelTier::proQuality), "proQuality");
    EXPECT_EQ(fromRawValue<RuntimeModelTier>("ProQuality"), std::nullopt);
}

}  // namespace
}  // namespace quillora
