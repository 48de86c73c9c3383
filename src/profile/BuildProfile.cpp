#include "profile/BuildProfile.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "foundation/Files.h"
#include "foundation/HugePages.h"
#include "foundation/ProcessInfo.h"
#include "profile/ACPF.h"
#include "profile/ACPFBuffer.h"
#include "profile/ACPFCLIError.h"
#include "profile/ACPFProfileInput.h"
#include "profile/ACPFProfileLocation.h"
#include "profile/ACPFTokenizerDigest.h"
#include "profile/ACPFWriter.h"
#include "profile/BiasMode.h"
#include "profile/BiasPolicy.h"
#include "profile/TokenClassifier.h"

namespace quillora::BuildProfile {
namespace {

using Flags = TokenProfileFlags;

constexpr std::array<std::pair<Flags, std::string_view>, 12> namedFlags{{
    {Flags::special, "special"},
    {Flags::excluded, "excluded"},
    {Flags::stop, "stop"},
    {Flags::whitespace, "whitespace"},
    {Flags::newline, "newline"},
    {Flags::punctuation, "punctuation"},
    {Flags::sentenceEnd, "sentenceEnd"},
    {Flags::emoji, "emoji"},
    {Flags::chatMarker, "chatMarker"},
    {Flags::invalidUTF8, "invalidUTF8"},
    {Flags::wordStart, "wordStart"},
    {Flags::wordContinuation, "wordContinuation"},
}};

ACPFTokenEntry classifiedEntry(TokenizerProbe probe)
{
    const TokenProfileClassification classification = TokenClassifier::classify(probe);
    const float staticBias = BiasPolicy::staticBias(classification.flags, classification.displayWidth, probe.bytes);
    return {
        .tokenID = probe.tokenID,
        .bytes = std::move(probe.bytes),
        .flags = classification.flags,
        .staticBias = staticBias,
        .displayWidth = classification.displayWidth,
        .tokenType = classification.tokenType,
    };
}

// Counts every flag (and "none") by bit while the tokens are classified, named at the end.
class FlagHistogram {
public:
    void add(TokenProfileFlags flags)
    {
        bool any = false;
        for (size_t index = 0; index < namedFlags.size(); ++index) {
            if (flags.contains(namedFlags[index].first)) {
                ++counts_[index];
                any = true;
            }
        }
        none_ += any ? 0 : 1;
    }
    std::map<std::string, int64_t> named() const
    {
        std::map<std::string, int64_t> histogram;
        for (size_t index = 0; index < namedFlags.size(); ++index) {
            if (counts_[index] > 0) {
                histogram[std::string(namedFlags[index].second)] = counts_[index];
            }
        }
        if (none_ > 0) {
            histogram["none"] = none_;
        }
        return histogram;
    }

private:
    std::array<int64_t, namedFlags.size()> counts_{};
    int64_t none_ = 0;
};

std::map<std::string, int64_t> countBiasOverrides(const std::vector<ACPFTokenEntry>& entries)
{
    std::map<std::string, int64_t> counts;
    for (BiasMode mode : allBiasModes) {
        int64_t count = 0;
        for (const ACPFTokenEntry& entry : entries) {
            if (BiasPolicy::modeBias(entry.flags, mode, entry.bytes) != 0) {
                ++count;
            }
        }
        counts[std::string(caseName(mode))] = count;
    }
    return counts;
}

}  // namespace

BuildSummary build(const VocabIntrospecting& source, const std::string& modelFamily,
                   const std::optional<std::filesystem::path>& outputURL, ConsoleReporter& reporter,
                   foundation::WallTime buildTime, const std::string& builderHost)
{
    const int64_t n = source.vocabSize();
    if (n < 0 || n > std::numeric_limits<int32_t>::max()) {
        throw std::invalid_argument("BuildProfile: vocabulary size " + std::to_string(n) +
                                    " is outside 0 to 2147483647");
    }
    reporter.reportClassifying(n);

    std::vector<ACPFTokenEntry> entries;
    entries.reserve(static_cast<size_t>(n));
    foundation::adviseHugePages(entries);
    FlagHistogram flagHistogram;
    for (int64_t id = 0; id < n; ++id) {
        entries.push_back(classifiedEntry(source.probe(static_cast<int32_t>(id))));
        flagHistogram.add(entries.back().flags);
        if (id > 0 && id % progressInterval == 0) {
            reporter.reportProgress(id, n);
        }
    }
    reporter.reportProgress(n, n);

    reporter.report("hashing tokenizer vocabulary\u2026");
    // Over the bytes just read: the source would give the same bytes again, more slowly.
    const ACPFTokenizerDigestValue digest =
        ACPFTokenizerDigest::compute(n, [&entries](int32_t id) { return entries[static_cast<size_t>(id)].bytes; });
    const std::string fingerprint = source.tokenizerFingerprint();

    reporter.report("building trie + sections + encoding\u2026");
    const ACPFProfileInput input{
        .modelFamily = modelFamily,
        .vocabSize = n,
        .tokenizerDigest = digest,
        .entries = std::move(entries),
        .ggufMetadataDigest = fingerprint,
        .generatorVersion = std::string(ACPF::generatorVersion),
        .builderHost = builderHost,
        .buildTimestamp = buildTime,
        .headerFlags = 0,
    };
    foundation::Bytes encoded = ACPFWriter::encode(input);
    const auto fileSize = static_cast<int64_t>(encoded.size());
    reporter.reportEncoded(fileSize);

    std::optional<MmapAutocompleteProfile> profile;
    if (outputURL) {
        foundation::files::writeFileAtomically(*outputURL, encoded);
        reporter.reportWrote(fileSize, *outputURL);
        encoded = {};
        profile.emplace(*outputURL, n, modelFamily, digest);
    } else {
        profile.emplace(ACPFBuffer::fromBytes(std::move(encoded)));
    }

    runSelfCheck(*profile, source, reporter);

    return {
        .family = modelFamily,
        .vocabSize = profile->vocabularySize(),
        .bytesBlobSize = static_cast<int64_t>(profile->tokenBytesBlobLength()),
        .trieNodeCount = profile->trieNodeCount(),
        .trieEdgeCount = profile->trieEdgeCount(),
        .fileSize = fileSize,
        .tokenizerDigestHexPrefix = profile->tokenizerDigest().description(),
        .ggufMetadataDigest = fingerprint,
        .flagHistogram = flagHistogram.named(),
        .biasOverrideCounts = countBiasOverrides(input.entries),
    };
}

BuildSummary buildBesideModel(const VocabIntrospecting& source, const std::string& modelFamily,
                              const std::filesystem::path& modelURL, ConsoleReporter& reporter,
                              foundation::WallTime buildTime)
{
    const std::filesystem::path profileURL = ACPFProfileLocation::profileURL(modelURL);
    ACPFProfileLocation::removeStaleBuildingFiles(profileURL);
    const std::filesystem::path buildingURL = ACPFProfileLocation::buildingURL(profileURL);
    const auto removeBuildingFile = [&buildingURL] {
        std::error_code ignored;
        std::filesystem::remove(buildingURL, ignored);
    };
    BuildSummary summary;
    try {
        summary = build(source, modelFamily, buildingURL, reporter, buildTime, foundation::ProcessInfo::hostName());
    } catch (...) {
        removeBuildingFile();
        throw;
    }
    // A rename replaces a profile already there in one step.
    std::error_code moveError;
    std::filesystem::rename(buildingURL, profileURL, moveError);
    if (moveError) {
        removeBuildingFile();
        throw foundation::files::FileError("Unable to move the autocomplete profile into place: " + moveError.message(),
                                           moveError.value());
    }
    return summary;
}

void runSelfCheck(const MmapAutocompleteProfile& profile, const VocabIntrospecting& source, ConsoleReporter& reporter)
{
    reporter.report("running ProfileSelfCheck\u2026");
    const ProfileSelfCheck::Report result = ProfileSelfCheck::run(
        profile, [&source](int64_t id) { return source.tokenBytes(static_cast<int32_t>(id)); }, selfCheckSampleCount);
    reporter.reportSelfCheckResult(result);
    if (!result.passed()) {
        throw ACPFCLIError(ACPFCLIError::selfCheckFailed{result.failures});
    }
}

std::vector<std::string> flagNames(TokenProfileFlags flags)
{
    std::vector<std::string> names;
    for (const auto& [flag, name] : namedFlags) {
        if (flags.contains(flag)) {
            names.emplace_back(name);
        }
    }
    if (names.empty()) {
        names.emplace_back("none");
    }
    return names;
}

}  // namespace quillora::BuildProfile
