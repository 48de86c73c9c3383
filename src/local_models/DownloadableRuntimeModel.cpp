#include "local_models/DownloadableRuntimeModel.h"

#include <filesystem>

#include "core/BuildConfiguration.h"
#include "foundation/Regex.h"

namespace quillora {

namespace {

namespace config = buildConfiguration;

constexpr bool isSha256HexOrEmpty(std::string_view digest)
{
    if (digest.empty()) {
        return true;
    }
    if (digest.size() != 64) {
        return false;
    }
    for (const char c : digest) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

static_assert(!config::modelDownloadHost.empty() && !config::modelDownloadAccount.empty(),
              "the model download host and account must be configured");
static_assert(isSha256HexOrEmpty(config::qwen35_0_8bSha256) && isSha256HexOrEmpty(config::qwen35_2bSha256) &&
                  isSha256HexOrEmpty(config::qwen35_4bSha256) && isSha256HexOrEmpty(config::gemma4E2bSha256) &&
                  isSha256HexOrEmpty(config::gemma4E4bSha256),
              "a configured model digest must be 64 hexadecimal digits");

constexpr std::string_view kEnglishFirst =
    "English-first autocomplete; follows other languages when the prompt and surrounding text are clear.";
constexpr std::string_view kCodeProfile =
    "Code-adjacent prose only: comments, docs, prompts, reviews, and support text. Not a dedicated "
    "code-completion model.";
constexpr std::string_view kLicenseNote =
    "Downloaded separately from the upstream model repository; review the source license before regulated or "
    "commercial redistribution.";

// What distinguishes one catalogue entry; the rest is derived or shared.
struct EntrySource {
    std::string_view filename;
    std::string_view repository;
    std::string_view sha256;
    double approximateSizeInGigabytes;
    std::string_view summary;
    std::string_view bestFor;
    std::string_view languageProfile;
    std::string_view speedLabel;
    std::string_view qualityLabel;
    std::string_view hardwareLabel;
    RuntimeModelTier tier;
    RuntimeModelMemoryEstimate::Range activeMemoryRangeMegabytes;
    int64_t recommendedSystemMemoryGigabytes;
    std::string_view memoryNote;
    bool isAdvanced;
    int64_t expectedSizeBytes;
};

DownloadableRuntimeModel makeEntry(const EntrySource& source)
{
    const std::string filename(source.filename);
    DownloadableRuntimeModel model;
    model.filename = filename;
    model.displayName = std::filesystem::path(filename).stem().string();
    model.downloadURL = "https://" + std::string(config::modelDownloadHost) + "/" +
                        std::string(config::modelDownloadAccount) + "/" + std::string(source.repository) +
                        "/resolve/main/" + filename + "?download=true";
    model.approximateSizeInGigabytes = source.approximateSizeInGigabytes;
    model.summary = source.summary;
    model.bestFor = source.bestFor;
    model.languageProfile = source.languageProfile;
    model.codeProfile = kCodeProfile;
    model.quantization = quantizationLabel(filename);
    model.licenseNote = kLicenseNote;
    model.speedLabel = source.speedLabel;
    model.qualityLabel = source.qualityLabel;
    model.hardwareLabel = source.hardwareLabel;
    model.tier = source.tier;
    model.memoryEstimate = {source.activeMemoryRangeMegabytes, source.recommendedSystemMemoryGigabytes,
                            std::string(source.memoryNote)};
    model.isAdvanced = source.isAdvanced;
    model.expectedSizeBytes = source.expectedSizeBytes;
    if (!source.sha256.empty()) {
        std::string digest(source.sha256);
        for (char& c : digest) {
            c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        model.sha256 = digest;
    }
    return model;
}

std::vector<DownloadableRuntimeModel> buildCatalog()
{
    const EntrySource sources[] = {
        {"Qwen3.5-0.8B-Base.i1-Q6_K.gguf",
         config::qwen35_0_8bRepository,
         config::qwen35_0_8bSha256,
         0.6,
         "Smallest continuation model for the lowest latency autocomplete path.",
         "Fast typing, older computers, low-memory laptops, and short completions.",
         kEnglishFirst,
         "Very fast",
         "Good",
         "x86-64 + ARM64",
         RuntimeModelTier::fastest,
         {900, 1400},
         8,
         "Best low-RAM choice; estimates include app/runtime overhead, not just file size.",
         false,
         629744512},
        {"Qwen3.5-2B-Base.i1-Q4_K_M.gguf",
         config::qwen35_2bRepository,
         config::qwen35_2bSha256,
         1.2,
         "Recommended everyday continuation model with a quality jump over the smallest option.",
         "Default fast writing on modern x86-64 computers and base ARM64 machines.",
         kEnglishFirst,
         "Very fast",
         "Better",
         "x86-64 + ARM64",
         RuntimeModelTier::fast,
         {1800, 2800},
         8,
         "Good next step when the tiny model feels too terse but latency still matters.",
         false,
         1274397056},
        {"Qwen3.5-4B-Base.i1-Q4_K_M.gguf",
         config::qwen35_4bRepository,
         config::qwen35_4bSha256,
         2.5,
         "Higher-quality continuation model for stronger sentence planning and multilingual flow.",
         "Computers with 16 GB+ memory and users who prefer accuracy over lowest latency.",
         "Multilingual-friendly for major European languages such as French, Spanish, German, Italian, and "
         "Portuguese.",
         "Medium",
         "High",
         "16 GB+ memory",
         RuntimeModelTier::quality,
         {3400, 5400},
         16,
         "Use when completions can be a little heavier in exchange for better wording.",
         false,
         2708804864},
        {"gemma-4-E2B.i1-Q6_K.gguf",
         config::gemma4E2bRepository,
         config::gemma4E2bSha256,
         3.6,
         "Compact Gemma 4 continuation model with stronger context use than the smallest local defaults.",
         "Users who want a quality lift for notes and replies while staying below pro-model size.",
         kEnglishFirst,
         "Medium",
         "High",
         "16 GB+ memory",
         RuntimeModelTier::balanced,
         {4400, 6800},
         16,
         "Advanced balanced option; benchmark latency before making it a daily default.",
         true,
         3845328608},
        {"gemma-4-E4B.i1-Q4_K_M.gguf",
         config::gemma4E4bRepository,
         config::gemma4E4bSha256,
         5.0,
         "Largest curated continuation model for higher-quality wording on high-memory computers.",
         "Computers with extra memory and users who prefer richer writing suggestions.",
         "Strong multilingual candidate for common European-language writing and richer wording.",
         "Slower",
         "Very high",
         "24 GB+ memory",
         RuntimeModelTier::proQuality,
         {6600, 9800},
         24,
         "Pro option for quality testing; keep smaller models as the default hot path.",
         true,
         5335274240},
    };
    std::vector<DownloadableRuntimeModel> catalog;
    for (const EntrySource& source : sources) {
        catalog.push_back(makeEntry(source));
    }
    return catalog;
}

}  // namespace

const std::vector<DownloadableRuntimeModel>& DownloadableRuntimeModel::catalog()
{
    static const std::vector<DownloadableRuntimeModel> catalog = buildCatalog();
    return catalog;
}

std::string quantizationLabel(std::string_view filename)
{
    static const foundation::Regex unslothDynamic(R"(UD-Q\d_[A-Z_]+$)");
    static const foundation::Regex plain(R"(Q\d_[A-Z_]+$)");
    const std::string stem = std::filesystem::path(filename).filename().stem().string();
    for (const foundation::Regex* pattern : {&unslothDynamic, &plain}) {
        if (const auto match = pattern->firstMatch(stem)) {
            return match->text();
        }
    }
    return "Unknown quantization";
}

}  // namespace quillora
