#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "ProfileTestImage.h"
#include "profile/ProfileSelfCheck.h"
#include "support/FakeVocabulary.h"

namespace quillora {
namespace {

using foundation::Bytes;
using testing::Flags;
using testing::patch;
using testing::ProfileImage;
using testing::tokenEntry;
using Failure = ProfileSelfCheck::Failure;

const std::vector<std::string> fiveChecks{"everyIDHasRecord", "bytesBlobBounds", "triePresence", "specialListsSorted",
                                          "biasOverridesValid"};
const std::vector<std::string> sixChecks{"everyIDHasRecord",   "bytesBlobBounds",    "triePresence",
                                         "specialListsSorted", "biasOverridesValid", "bytesRoundTripSampled"};

// The byte source the build passes: the bytes of the vocabulary the profile was built from.
ProfileSelfCheck::ByteSource sourceOf(const VocabIntrospecting& vocabulary)
{
    return [&vocabulary](int64_t id) { return vocabulary.tokenBytes(static_cast<int32_t>(id)); };
}

testing::FakeVocabulary vocabularyOf(const std::vector<ACPFTokenEntry>& entries)
{
    std::vector<testing::FakeToken> tokens;
    for (const ACPFTokenEntry& entry : entries) {
        tokens.push_back({.bytes = entry.bytes});
    }
    return testing::FakeVocabulary(std::move(tokens));
}

ProfileSelfCheck::Report check(const Bytes& file, const ProfileSelfCheck::ByteSource& source = {},
                               int64_t samples = 1024)
{
    return ProfileSelfCheck::run(testing::openProfile(file), source, samples);
}

TEST(ProfileSelfCheck, SoundProfilePassesEveryCheck)
{
    const std::vector<ACPFTokenEntry> entries = testing::mixedEntries();
    const testing::FakeVocabulary vocabulary = vocabularyOf(entries);
    const Bytes file = ACPFWriter::encode(testing::profileInput(entries));

    EXPECT_EQ(check(file, sourceOf(vocabulary)), (ProfileSelfCheck::Report{{}, sixChecks}));
    const ProfileSelfCheck::Report withoutSource = check(file);
    EXPECT_TRUE(withoutSource.passed());
    EXPECT_EQ(withoutSource.checksRun, fiveChecks);
    EXPECT_EQ(check(ACPFWriter::encode(testing::profileInput({})), sourceOf(vocabularyOf({}))).checksRun, sixChecks);
}

TEST(ProfileSelfCheck, SamplesIdsEvenlyOverTheVocabulary)
{
    struct Case {
        int32_t vocabularySize;
        int64_t samples;
        int64_t step;
        size_t count;
    };
    const Case cases[] = {
        {100000, 1024, 97, 1031}, {1500, 1024, 1, 1500}, {1500, 0, 1500, 1},
        {1500, 1, 1500, 1},       {1500, -5, 1500, 1},   {3, 2, 1, 3},
    };
    for (const Case& c : cases) {
        std::vector<ACPFTokenEntry> entries;
        for (int32_t id = 0; id < c.vocabularySize; ++id) {
            entries.push_back(tokenEntry(id, std::to_string(id)));
        }
        const Bytes file = ACPFWriter::encode(testing::profileInput(entries));
        std::vector<int64_t> asked;
        const auto source = [&](int64_t id) {
            asked.push_back(id);
            return foundation::utf8Bytes(std::to_string(id));
        };
        EXPECT_TRUE(check(file, source, c.samples).passed()) << c.vocabularySize;
        ASSERT_EQ(asked.size(), c.count) << c.vocabularySize << " " << c.samples;
        for (size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i], static_cast<int64_t>(i) * c.step);
        }
    }
}

TEST(ProfileSelfCheck, RoundTripReportsTheSourceFailureOrTheFirstMismatch)
{
    const std::vector<ACPFTokenEntry> entries = testing::mixedEntries();
    const Bytes file = ACPFWriter::encode(testing::profileInput(entries));

    std::vector<testing::FakeToken> tokens;
    for (const ACPFTokenEntry& entry : entries) {
        tokens.push_back({.bytes = entry.bytes});
    }
    tokens[0].bytesError = "Unable to read token bytes (code -7).";
    const testing::FakeVocabulary failing(tokens);
    EXPECT_EQ(check(file, sourceOf(failing)).failures,
              (std::vector<Failure>{
                  {"bytesRoundTripSampled", "source failed for id 0: Unable to read token bytes (code -7)."}}));

    tokens[0].bytesError.reset();
    tokens[3].bytes = foundation::utf8Bytes("abd");
    tokens[10].bytes = foundation::utf8Bytes("the");
    EXPECT_EQ(
        check(file, sourceOf(testing::FakeVocabulary(tokens))).failures,
        (std::vector<Failure>{{"bytesRoundTripSampled", "token 3 bytes mismatch (source 3 bytes, profile 3 bytes)"}}));
    // Two samples of twelve ids look at ids 0 and 6 only.
    EXPECT_TRUE(check(file, sourceOf(testing::FakeVocabulary(tokens)), 2).passed());
}

TEST(ProfileSelfCheck, ErrorsOtherThanFailuresAreUnexpected)
{
    const Bytes file = ACPFWriter::encode(testing::profileInput(testing::mixedEntries()));
    const auto throwsNonStandard = [](int64_t) -> Bytes { throw 42; };
    const ProfileSelfCheck::Report report = check(file, throwsNonStandard);
    EXPECT_EQ(report.checksRun, sixChecks);
    EXPECT_EQ(report.failures, (std::vector<Failure>{{"bytesRoundTripSampled", "unexpected error: unknown error"}}));
    EXPECT_EQ(report.failures[0].description(), "[bytesRoundTripSampled] unexpected error: unknown error");
}

TEST(ProfileSelfCheck, SpecialListsMustBeStrictlyAscending)
{
    struct Case {
        std::initializer_list<uint32_t> lists;
        std::optional<std::string> detail;
    };
    const Case cases[] = {
        {{7, 0, 3, 3, 5, 5}, "list stop is not strictly ascending at index 2: 5 then 5"},
        {{7, 0, 0, 0, 0, 0, 2, 7, 2}, "list emoji is not strictly ascending at index 1: 7 then 2"},
        {{7, 3, 0, 1, 2, 1, 9, 0, 0, 0, 0, 0}, std::nullopt},
        {{7, 2, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},  // -1 then 0, as signed ids
        {{7, 2, 0, 0xFFFFFFFF}, "list excluded is not strictly ascending at index 1: 0 then -1"},
        {{3, 0, 0, 0}, std::nullopt},  // lists past the declared count are empty
        {{7, 0, 9}, "list stop runs past the end of its section"},
    };
    for (const Case& c : cases) {
        ProfileImage image = ProfileImage::of(testing::profileInput(testing::mixedEntries()));
        image.payload(SectionKind::specialLists) = testing::littleEndianWords(c.lists);
        const ProfileSelfCheck::Report report = check(image.bytes());
        if (c.detail) {
            EXPECT_EQ(report.failures, (std::vector<Failure>{{"specialListsSorted", *c.detail}}));
        } else {
            EXPECT_TRUE(report.passed()) << report.failures[0].description();
        }
    }
}

TEST(ProfileSelfCheck, NaNBiasIsReportedWithItsMode)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const auto tablesWith = [](size_t mode, uint32_t id, float value) {
        Bytes tables = testing::littleEndianWords({6});
        for (size_t m = 0; m < allBiasModes.size(); ++m) {
            appendLittleEndian(tables, uint32_t{m == mode ? 1u : 0u});
            if (m == mode) {
                appendLittleEndian(tables, id);
                appendLittleEndian(tables, value);
            }
        }
        return tables;
    };
    struct Case {
        Bytes tables;
        float staticBiasOfToken5;
        std::optional<std::string> detail;
    };
    const Case cases[] = {
        {tablesWith(1, 9, nan), 0, "token 9 has NaN bias in mode code"},
        {tablesWith(5, 4, nan), 0, "token 4 has NaN bias in mode singleLine"},
        {tablesWith(4, 2, infinity), nan, "token 5 has NaN bias in mode prose"},
        {tablesWith(0, 2, infinity), 0, std::nullopt},
        {tablesWith(5, 2, -infinity), 0, std::nullopt},
        {tablesWith(1, 500, nan), 0, std::nullopt},  // an override for an id outside the vocabulary
    };
    for (const Case& c : cases) {
        std::vector<ACPFTokenEntry> entries = testing::mixedEntries();
        entries[5].staticBias = c.staticBiasOfToken5;
        ProfileImage image = ProfileImage::of(testing::profileInput(entries));
        image.payload(SectionKind::biasTables) = c.tables;
        const ProfileSelfCheck::Report report = check(image.bytes());
        if (c.detail) {
            EXPECT_EQ(report.failures, (std::vector<Failure>{{"biasOverridesValid", *c.detail}}));
        } else {
            EXPECT_TRUE(report.passed()) << report.failures[0].description();
        }
    }
}

// Tokens written as excluded (left out of the trie) and then turned into ordinary tokens by
// clearing the flag in their records.
TEST(ProfileSelfCheck, OrdinaryTokensMustBeFoundInTheTrie)
{
    struct Case {
        std::vector<ACPFTokenEntry> entries;
        int32_t cleared;
        Flags remaining;
        std::optional<std::string> detail;
    };
    const Case cases[] = {
        {{tokenEntry(0, "ab"), tokenEntry(1, "q", Flags::excluded)}, 1, {}, "token 1 bytes not walkable from root"},
        {{tokenEntry(0, "abcd"), tokenEntry(1, "abz", Flags::excluded)}, 1, {}, "token 1 reached non-terminal state 2"},
        {{tokenEntry(0, "ab"), tokenEntry(1, "abz", Flags::excluded)},
         1,
         {},
         "token 1 reached state 2 but terminal=0 has different bytes"},
        // Special, emoji and chat-marker tokens need not be in the trie.
        {{tokenEntry(0, "ab"), tokenEntry(1, "q", Flags::excluded | Flags::emoji)}, 1, Flags::emoji, std::nullopt},
        {{tokenEntry(0, "ab"), tokenEntry(1, "q", Flags::excluded | Flags::special)}, 1, Flags::special, std::nullopt},
        {{tokenEntry(0, "ab"), tokenEntry(1, "q", Flags::excluded | Flags::chatMarker)},
         1,
         Flags::chatMarker,
         std::nullopt},
        {{tokenEntry(0, "ab"), tokenEntry(1, "", Flags::excluded)}, 1, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        Bytes file = ACPFWriter::encode(testing::profileInput(c.entries));
        patch<uint32_t>(file, testing::recordFieldOffset(file, c.cleared, 12), c.remaining.rawValue);
        const ProfileSelfCheck::Report report = check(file);
        if (c.detail) {
            EXPECT_EQ(report.failures, (std::vector<Failure>{{"triePresence", *c.detail}}));
        } else {
            EXPECT_TRUE(report.passed()) << report.failures[0].description();
        }
    }
}

// The walks go in the order of the tokens' bytes; the failure told is still the smallest id's.
TEST(ProfileSelfCheck, OfSeveralTokensMissingFromTheTrieTheSmallestIdIsReported)
{
    Bytes file = ACPFWriter::encode(testing::profileInput(
        {tokenEntry(0, "ab"), tokenEntry(1, "z", Flags::excluded), tokenEntry(2, "abz", Flags::excluded)}));
    for (const int32_t cleared : {1, 2}) {
        patch<uint32_t>(file, testing::recordFieldOffset(file, cleared, 12), 0);
    }
    EXPECT_EQ(check(file).failures, (std::vector<Failure>{{"triePresence", "token 1 bytes not walkable from root"}}));
}

TEST(ProfileSelfCheck, DamagedRecordsAreReportedUnderTheirChecks)
{
    const std::vector<ACPFTokenEntry> entries = testing::mixedEntries();
    const Bytes sound = ACPFWriter::encode(testing::profileInput(entries));
    const uint64_t blobLength = ACPFHeaderRaw::decode(sound).sections[1].length;
    struct Case {
        std::string name;
        std::function<void(Bytes&)> damage;
        std::vector<Failure> failures;
    };
    const Case cases[] = {
        {"more ids than records",
         [](Bytes& f) { patch<uint32_t>(f, 12, 40); },
         {{"everyIDHasRecord", "missing record for token id 12"}}},
        {"more ids than token ids",
         [](Bytes& f) { patch<uint32_t>(f, 12, 0x80000001); },
         {{"everyIDHasRecord", "missing record for token id 12"}}},
        {"bytes past the blob",
         [&](Bytes& f) { patch<uint64_t>(f, testing::recordFieldOffset(f, 4, 0), blobLength); },
         {{"everyIDHasRecord", "missing record for token id 4"}}},
        {"bytes longer than the blob",
         [](Bytes& f) { patch<uint32_t>(f, testing::recordFieldOffset(f, 6, 8), 1000); },
         {{"everyIDHasRecord", "missing record for token id 6"},
          {"bytesBlobBounds", "token 6 bytes length 1000 exceeds blob length " + std::to_string(blobLength)}}},
    };
    for (const Case& c : cases) {
        Bytes file = sound;
        c.damage(file);
        const ProfileSelfCheck::Report report = check(file);
        EXPECT_EQ(report.failures, c.failures) << c.name;
        EXPECT_EQ(report.checksRun, fiveChecks) << c.name;
    }
}

TEST(ProfileSelfCheck, SeveralFailuresComeInCheckOrder)
{
    std::vector<ACPFTokenEntry> entries = testing::mixedEntries();
    entries[1].staticBias = std::numeric_limits<float>::quiet_NaN();
    ProfileImage image = ProfileImage::of(testing::profileInput(entries));
    image.payload(SectionKind::specialLists) = testing::littleEndianWords({7, 2, 9, 0});
    image.header.vocabSize = 13;
    std::vector<testing::FakeToken> tokens(13);
    tokens[0].bytesError = "boom";
    const testing::FakeVocabulary vocabulary(tokens);

    const ProfileSelfCheck::Report report = check(image.bytes(), sourceOf(vocabulary));
    EXPECT_FALSE(report.passed());
    EXPECT_EQ(report.checksRun, sixChecks);
    EXPECT_EQ(report.failures,
              (std::vector<Failure>{
                  {"everyIDHasRecord", "missing record for token id 12"},
                  {"specialListsSorted", "list excluded is not strictly ascending at index 1: 9 then 0"},
                  {"biasOverridesValid", "token 1 has NaN bias in mode prose"},
                  {"bytesRoundTripSampled", "source failed for id 0: boom"},
              }));
}

}  // namespace
}  // namespace quillora
