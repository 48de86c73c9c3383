#include "profile/BuildProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ProfileTestImage.h"
#include "foundation/Files.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Uuid.h"
#include "profile/ACPFCLIError.h"
#include "profile/ACPFProfileLocation.h"
#include "profile/ACPFTokenizerDigest.h"
#include "support/FakeVocabulary.h"
#include "support/StoppedChild.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

using foundation::Bytes;
using testing::FakeToken;
using testing::FakeVocabulary;
using testing::TemporaryDirectory;
using Flags = TokenProfileFlags;
using Lines = std::vector<std::string>;

const foundation::WallTime buildTime = foundation::WallTime::fromTimeIntervalSince1970(1'750'000'000);
const std::string host = "builder.example";
const std::string fingerprint(64, 'f');

// A build whose reporter writes into a string.
struct RecordedBuild {
    std::ostringstream output;
    ConsoleReporter reporter{false, output};

    BuildSummary run(const VocabIntrospecting& source, const std::optional<std::filesystem::path>& url,
                     const std::string& family = "test-v1")
    {
        return BuildProfile::build(source, family, url, reporter, buildTime, host);
    }

    Lines lines() const
    {
        Lines result;
        std::istringstream stream(output.str());
        for (std::string line; std::getline(stream, line);) {
            result.push_back(line);
        }
        return result;
    }
};

FakeVocabulary wordVocabulary(int count)
{
    std::vector<FakeToken> tokens;
    for (int id = 0; id < count; ++id) {
        tokens.push_back({.bytes = foundation::utf8Bytes(" w" + std::to_string(id)), .attr = TokenAttr::normal});
    }
    return FakeVocabulary(std::move(tokens), fingerprint);
}

// The number of (token, bias) pairs of each mode's table in a profile file.
std::map<std::string, int64_t> biasTableLengths(const MmapAutocompleteProfile& profile)
{
    const ACPFSectionRaw& section = profile.section(SectionKind::biasTables);
    const std::span<const uint8_t> bytes = profile.data()->bytes().subspan(section.offset, section.length);
    std::map<std::string, int64_t> lengths;
    size_t offset = 4;  // after the mode count
    for (BiasMode mode : allBiasModes) {
        const uint32_t pairs = readLittleEndian<uint32_t>(bytes, offset);
        lengths[std::string(caseName(mode))] = pairs;
        offset += 4 + 8 * static_cast<size_t>(pairs);
    }
    return lengths;
}

// Gives other bytes for one token from its second read on: after the token was probed.
class VocabularyChangingAfterProbe : public FakeVocabulary {
public:
    using FakeVocabulary::FakeVocabulary;
    Bytes tokenBytes(int32_t tokenID) const override
    {
        if (tokenID == 3 && ++readsOfToken3_ > 1) {
            return foundation::utf8Bytes("changed");
        }
        return FakeVocabulary::tokenBytes(tokenID);
    }

private:
    mutable int readsOfToken3_ = 0;
};

TEST(BuildProfile, FlagNamesFollowTheFixedOrder)
{
    struct Case {
        TokenProfileFlags flags;
        Lines names;
    };
    const Case cases[] = {
        {Flags{}, {"none"}},
        {Flags::wordStart, {"wordStart"}},
        {Flags::wordStart | Flags::whitespace, {"whitespace", "wordStart"}},
        {Flags::wordContinuation | Flags::invalidUTF8 | Flags::special, {"special", "invalidUTF8", "wordContinuation"}},
        {Flags(0xFFF),
         {"special", "excluded", "stop", "whitespace", "newline", "punctuation", "sentenceEnd", "emoji", "chatMarker",
          "invalidUTF8", "wordStart", "wordContinuation"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildProfile::flagNames(c.flags), c.names) << c.flags.rawValue;
    }
}

TEST(BuildProfile, WritesReportsAndSummarisesTheProfile)
{
    TemporaryDirectory folder;
    const auto url = folder / "model.quillora-acpf.bin";
    const FakeVocabulary vocabulary = wordVocabulary(12000);
    RecordedBuild build;
    const BuildSummary summary = build.run(vocabulary, url);

    const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(url));
    EXPECT_EQ(summary.fileSize, fileSize);
    EXPECT_EQ(build.lines(), (Lines{
                                 "classifying 12000 tokens\u2026",
                                 "  5000 / 12000 (41%)",
                                 "  10000 / 12000 (83%)",
                                 "  12000 / 12000 (100%)",
                                 "hashing tokenizer vocabulary\u2026",
                                 "building trie + sections + encoding\u2026",
                                 "  encoded " + std::to_string(fileSize) + " bytes",
                                 "wrote " + std::to_string(fileSize) + " bytes to " + url.string(),
                                 "running ProfileSelfCheck\u2026",
                                 "  self-check OK (6 checks)",
                             }));

    const ACPFTokenizerDigestValue digest = ACPFTokenizerDigest::computeForLlamaVocabulary(12000, vocabulary);
    const MmapAutocompleteProfile profile(url, 12000, "test-v1", digest);
    EXPECT_EQ(summary.family, "test-v1");
    EXPECT_EQ(summary.vocabSize, 12000);
    EXPECT_EQ(summary.bytesBlobSize, static_cast<int64_t>(profile.tokenBytesBlobLength()));
    EXPECT_EQ(summary.trieNodeCount, profile.trieNodeCount());
    EXPECT_EQ(summary.trieEdgeCount, profile.trieEdgeCount());
    EXPECT_EQ(summary.tokenizerDigestHexPrefix, digest.description());
    EXPECT_EQ(summary.ggufMetadataDigest, fingerprint);
    EXPECT_EQ(summary.flagHistogram, (std::map<std::string, int64_t>{{"whitespace", 12000}, {"wordStart", 12000}}));
    EXPECT_EQ(summary.biasOverrideCounts, biasTableLengths(profile));
    EXPECT_EQ(profile.validationStrings(), (std::array<std::string, 3>{fingerprint, "quillora-acpf-1.0", host}));
    EXPECT_EQ(profile.buildDate(), buildTime);
    EXPECT_EQ(profile.header().flags, 0u);
}

TEST(BuildProfile, HistogramCountsEveryFlagOfEveryToken)
{
    const FakeVocabulary vocabulary({
        {.bytes = {}, .attr = TokenAttr::control, .isControl = true},
        {.bytes = foundation::utf8Bytes(" the"), .attr = TokenAttr::normal},
        {.bytes = foundation::utf8Bytes("the"), .attr = TokenAttr::normal},
        {.bytes = foundation::utf8Bytes("\n"), .attr = TokenAttr::normal},
        {.bytes = foundation::utf8Bytes("."), .attr = TokenAttr::normal},
        {.bytes = {}, .attr = TokenAttr::normal},
        {.bytes = {}, .attr = TokenAttr::normal},
    });
    RecordedBuild build;
    const BuildSummary summary = build.run(vocabulary, std::nullopt);
    EXPECT_EQ(summary.flagHistogram, (std::map<std::string, int64_t>{
                                         {"special", 1},
                                         {"excluded", 1},
                                         {"whitespace", 2},
                                         {"wordStart", 1},
                                         {"wordContinuation", 1},
                                         {"newline", 1},
                                         {"punctuation", 1},
                                         {"sentenceEnd", 1},
                                         {"none", 2},
                                     }));
}

TEST(BuildProfile, BuildsAnEmptyVocabulary)
{
    TemporaryDirectory folder;
    const auto url = folder / "empty.bin";
    RecordedBuild build;
    const BuildSummary summary = build.run(FakeVocabulary({}, fingerprint), url);

    const std::string size = std::to_string(summary.fileSize);
    EXPECT_EQ(build.lines(), (Lines{
                                 "classifying 0 tokens\u2026",
                                 "hashing tokenizer vocabulary\u2026",
                                 "building trie + sections + encoding\u2026",
                                 "  encoded " + size + " bytes",
                                 "wrote " + size + " bytes to " + url.string(),
                                 "running ProfileSelfCheck\u2026",
                                 "  self-check OK (6 checks)",
                             }));
    EXPECT_EQ(summary.vocabSize, 0);
    EXPECT_EQ(summary.tokenizerDigestHexPrefix,
              ACPFTokenizerDigest::compute(0, [](int32_t) { return Bytes{}; }).description());
    EXPECT_TRUE(summary.flagHistogram.empty());
    EXPECT_EQ(summary.biasOverrideCounts,
              (std::map<std::string, int64_t>{
                  {"prose", 0}, {"code", 0}, {"terminal", 0}, {"emoji", 0}, {"correction", 0}, {"singleLine", 0}}));
}

TEST(BuildProfile, DryRunWritesNothingAndSummarisesTheSameProfile)
{
    TemporaryDirectory folder;
    const FakeVocabulary vocabulary = wordVocabulary(300);
    RecordedBuild dryRun;
    const BuildSummary drySummary = dryRun.run(vocabulary, std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    for (const std::string& line : dryRun.lines()) {
        EXPECT_FALSE(line.starts_with("wrote ")) << line;
    }
    EXPECT_EQ(dryRun.lines().back(), "  self-check OK (6 checks)");

    RecordedBuild written;
    EXPECT_EQ(written.run(vocabulary, folder / "profile.bin"), drySummary);
}

TEST(BuildProfile, ReplacesAnExistingFile)
{
    TemporaryDirectory folder;
    const auto url = folder / "profile.bin";
    foundation::files::writeFileAtomically(url, foundation::utf8Bytes("an older profile"));
    RecordedBuild build;
    const BuildSummary summary = build.run(wordVocabulary(10), url);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(url)), summary.fileSize);
    EXPECT_EQ(MmapAutocompleteProfile(url).vocabularySize(), 10);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(BuildProfile, QuietReporterPrintsNothingOnSuccessOrFailure)
{
    std::vector<FakeToken> failing = {{.bytes = foundation::utf8Bytes("a")}, {.bytesError = "boom"}};
    for (const FakeVocabulary& vocabulary : {wordVocabulary(6000), FakeVocabulary(failing)}) {
        std::ostringstream output;
        ConsoleReporter reporter(true, output);
        try {
            BuildProfile::build(vocabulary, "test-v1", std::nullopt, reporter, buildTime, host);
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(output.str(), "");
    }
}

TEST(BuildProfile, TheFirstFailingStepEndsTheBuild)
{
    TemporaryDirectory folder;
    const FakeToken plain{.bytes = foundation::utf8Bytes("a")};
    struct Case {
        std::string name;
        std::vector<FakeToken> tokens;
        std::string family;
        std::string message;
        size_t linesPrinted;
    };
    const Case cases[] = {
        {"unreadable token",
         {plain, {.bytesError = "Unable to read token bytes (code -20)."}},
         "test-v1",
         "Unable to read token bytes (code -20).",
         1},
        {"family too long",
         {plain},
         std::string(1025, 'f'),
         "ACPFWriter: model_family string length 1025 exceeds max 1024",
         4},
    };
    for (const Case& c : cases) {
        RecordedBuild build;
        try {
            build.run(FakeVocabulary(c.tokens), folder / "profile.bin", c.family);
            ADD_FAILURE() << c.name << " did not fail";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
        EXPECT_EQ(build.lines().size(), c.linesPrinted) << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.name;
    }

    RecordedBuild build;
    EXPECT_THROW(build.run(FakeVocabulary({plain}), folder / "missing" / "profile.bin"), foundation::files::FileError);
    EXPECT_EQ(build.lines().size(), 5u);
}

TEST(BuildProfile, FailedSelfCheckFailsTheBuildAndLeavesTheFile)
{
    TemporaryDirectory folder;
    const auto url = folder / "profile.bin";
    std::vector<FakeToken> tokens;
    for (const char* text : {"a", "b", "c", "d", "e"}) {
        tokens.push_back({.bytes = foundation::utf8Bytes(text), .attr = TokenAttr::normal});
    }
    const VocabularyChangingAfterProbe vocabulary(tokens);
    RecordedBuild build;
    try {
        build.run(vocabulary, url);
        ADD_FAILURE() << "the build passed";
    } catch (const ACPFCLIError& error) {
        const ProfileSelfCheck::Failure failure{"bytesRoundTripSampled",
                                                "token 3 bytes mismatch (source 7 bytes, profile 1 bytes)"};
        EXPECT_EQ(error, ACPFCLIError(ACPFCLIError::selfCheckFailed{{failure}}));
        EXPECT_EQ(error.message(), "Profile self-check failed:\n  - " + failure.description());
    }
    const Lines lines = build.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"running ProfileSelfCheck\u2026", "  self-check FAILED (1 of 6 checks)",
                     "    [bytesRoundTripSampled] token 3 bytes mismatch (source 7 bytes, profile 1 bytes)"}));
    EXPECT_TRUE(std::filesystem::exists(url));
}

// Every program builds a profile beside its model this one way: under a building name, moved
// into place only when the build passed, signed with this machine's name.
TEST(BuildProfile, BuildsBesideTheModelAndReplacesTheOldProfileOnlyOnSuccess)
{
    TemporaryDirectory folder;
    const auto modelURL = folder / "Model.gguf";
    const auto profileURL = ACPFProfileLocation::profileURL(modelURL);
    const auto filesInFolder = [&folder] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::ranges::sort(names);
        return names;
    };
    foundation::files::writeFileAtomically(profileURL, foundation::utf8Bytes("an older profile"));
    std::ostringstream output;
    ConsoleReporter quiet(true, output);

    // A failing build leaves the old profile and no building file.
    std::vector<FakeToken> failing = {{.bytes = foundation::utf8Bytes("a")}, {.bytesError = "boom"}};
    EXPECT_THROW(BuildProfile::buildBesideModel(FakeVocabulary(failing), "test-v1", modelURL, quiet, buildTime),
                 std::runtime_error);
    const VocabularyChangingAfterProbe changing(
        std::vector<FakeToken>(5, FakeToken{.bytes = foundation::utf8Bytes("a"), .attr = TokenAttr::normal}));
    EXPECT_THROW(BuildProfile::buildBesideModel(changing, "test-v1", modelURL, quiet, buildTime), ACPFCLIError);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{profileURL.filename().string()}));
    EXPECT_EQ(foundation::files::readFile(profileURL), foundation::utf8Bytes("an older profile"));

    const BuildSummary summary =
        BuildProfile::buildBesideModel(wordVocabulary(10), "test-v1", modelURL, quiet, buildTime);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{profileURL.filename().string()}));
    const MmapAutocompleteProfile profile(profileURL);
    EXPECT_EQ(profile.vocabularySize(), 10);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(profileURL)), summary.fileSize);
    EXPECT_EQ(profile.validationStrings()[2], foundation::ProcessInfo::hostName());

    // A profile that cannot be moved into place (a folder holds its name) is a file error.
    std::filesystem::remove(profileURL);
    std::filesystem::create_directories(profileURL / "keep");
    EXPECT_THROW(BuildProfile::buildBesideModel(wordVocabulary(10), "test-v1", modelURL, quiet, buildTime),
                 foundation::files::FileError);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{profileURL.filename().string()}));
    EXPECT_EQ(output.str(), "");
}

TEST(BuildProfile, RunSelfCheckReportsEveryFailure)
{
    std::vector<ACPFTokenEntry> entries = testing::mixedEntries();
    entries[1].staticBias = std::numeric_limits<float>::quiet_NaN();
    const MmapAutocompleteProfile profile = testing::openProfile(ACPFWriter::encode(testing::profileInput(entries)));
    std::vector<FakeToken> tokens;
    for (const ACPFTokenEntry& entry : entries) {
        tokens.push_back({.bytes = entry.bytes});
    }
    tokens[0].bytesError = "boom";
    std::ostringstream output;
    ConsoleReporter reporter(false, output);
    try {
        BuildProfile::runSelfCheck(profile, FakeVocabulary(tokens), reporter);
        ADD_FAILURE() << "the self-check passed";
    } catch (const ACPFCLIError& error) {
        EXPECT_EQ(error.message(), "Profile self-check failed:\n"
                                   "  - [biasOverridesValid] token 1 has NaN bias in mode prose\n"
                                   "  - [bytesRoundTripSampled] source failed for id 0: boom");
    }
    EXPECT_EQ(output.str(), "running ProfileSelfCheck\u2026\n"
                            "  self-check FAILED (2 of 6 checks)\n"
                            "    [biasOverridesValid] token 1 has NaN bias in mode prose\n"
                            "    [bytesRoundTripSampled] source failed for id 0: boom\n");
}

// A reporter's stream that stops the process once the build has written its file, while the
// self-check reads it back: where a build killed before its file is moved into place stops.
class StopAfterWriting : public std::stringbuf {
public:
    explicit StopAfterWriting(std::function<void()> stopHere) : stopHere_(std::move(stopHere)) {}

protected:
    int sync() override
    {
        if (str().find("wrote ") != std::string::npos) {
            stopHere_();
        }
        return 0;
    }

private:
    std::function<void()> stopHere_;
};

TEST(BuildProfile, BuildingFilesOfKilledBuildsAreRemovedAndThoseOfLiveBuildsKept)
{
    TemporaryDirectory folder;
    const auto profile = folder / "model.quillora-acpf.bin";
    const FakeVocabulary vocabulary = wordVocabulary(300);
    const auto buildInChild = [&](const std::function<void()>& stopHere) {
        StopAfterWriting stream(stopHere);
        std::ostream output(&stream);
        ConsoleReporter reporter(false, output);
        BuildProfile::build(vocabulary, "test-v1", ACPFProfileLocation::buildingURL(profile), reporter, buildTime,
                            host);
    };
    RecordedBuild finished;
    finished.run(vocabulary, profile);
    const Bytes whole = foundation::files::readFile(profile);
    testing::StoppedChild killed(buildInChild);
    testing::StoppedChild live(buildInChild);
    ASSERT_TRUE(killed.reached());
    ASSERT_TRUE(live.reached());
    const auto buildingFileOf = [&](pid_t pid) {
        const std::string prefix = ".model.quillora-acpf.bin.building-" + std::to_string(pid) + "-";
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            if (entry.path().filename().string().starts_with(prefix)) {
                return entry.path().filename().string();
            }
        }
        return std::string();
    };
    const std::string killedFile = buildingFileOf(killed.pid());
    const std::string liveFile = buildingFileOf(live.pid());
    ASSERT_FALSE(killedFile.empty());
    ASSERT_FALSE(liveFile.empty());
    const pid_t gone = killed.pid();
    killed.kill();
    // The temporary of a building file whose writer was killed, and names of other patterns.
    const std::string killedTemporary = "." + killedFile + ".tmp-" + std::to_string(gone) + "-00112233aabb";
    const std::vector<std::string> foreign = {
        ".model.quillora-acpf.bin.building-" + std::to_string(gone) + "-not-a-uuid",
        ".other.quillora-acpf.bin.building-" + std::to_string(gone) + "-" + foundation::Uuid::random().uuidString(),
        "model.quillora-acpf.bin.building-" + std::to_string(gone) + "-" + foundation::Uuid::random().uuidString(),
    };
    for (const std::string& name : foreign) {
        foundation::files::writeFileAtomically(folder / name, foundation::utf8Bytes("kept"));
    }
    foundation::files::writeFileAtomically(folder / killedTemporary, foundation::utf8Bytes("partial"));

    ACPFProfileLocation::removeStaleBuildingFiles(profile);
    EXPECT_FALSE(std::filesystem::exists(folder / killedFile));
    EXPECT_FALSE(std::filesystem::exists(folder / killedTemporary));
    EXPECT_TRUE(std::filesystem::exists(folder / liveFile));
    for (const std::string& name : foreign) {
        EXPECT_EQ(foundation::files::readFile(folder / name), foundation::utf8Bytes("kept")) << name;
    }
    EXPECT_EQ(foundation::files::readFile(profile), whole) << "the profile in place stays whole";

    live.kill();
    ACPFProfileLocation::removeStaleBuildingFiles(profile);
    EXPECT_FALSE(std::filesystem::exists(folder / liveFile));
}

}  // namespace
}  // namespace quillora
