#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "ProfileTestImage.h"
#include "profile/BiasPolicy.h"

namespace quillora {
namespace {

using foundation::Bytes;
using foundation::utf8Bytes;
using testing::Flags;
using testing::patch;
using testing::ProfileImage;
using testing::tokenEntry;

const int32_t outsideIDs[] = {-1, 12, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};

MmapAutocompleteProfile mixedProfile()
{
    return testing::openProfile(ACPFWriter::encode(testing::profileInput(testing::mixedEntries())));
}

// What the queries should answer for an entry, from the entry alone.
void expectAnswersOf(const MmapAutocompleteProfile& profile, const ACPFTokenEntry& entry)
{
    const int32_t id = entry.tokenID;
    const TokenProfileRecord expected{
        .tokenID = id,
        .bytes = entry.bytes,
        .flags = entry.flags,
        .staticBias = entry.staticBias,
        .displayWidth = std::min<int64_t>(entry.displayWidth, 65535),
    };
    EXPECT_EQ(profile.record(id), expected) << id;
    EXPECT_EQ(profile.tokenBytes(id), entry.bytes) << id;
    EXPECT_EQ(profile.tokenBytesEqual(id, entry.bytes), true) << id;
    EXPECT_EQ(profile.withTokenBytes(id, [](std::span<const uint8_t> bytes) { return bytes.size(); }),
              entry.bytes.size());
    EXPECT_EQ(profile.displayWidth(id), expected.displayWidth) << id;
    for (CompletionMode mode : allCompletionModes) {
        for (bool singleLine : {false, true}) {
            float bias = entry.staticBias + BiasPolicy::modeBias(entry.flags, biasMode(mode), entry.bytes);
            if (singleLine) {
                bias += BiasPolicy::modeBias(entry.flags, BiasMode::singleLine, entry.bytes);
            }
            EXPECT_EQ(profile.bias(id, mode, singleLine), bias) << id;
        }
    }
    const bool inTrie = !entry.bytes.empty() && !entry.flags.contains(Flags::excluded);
    EXPECT_EQ(profile.trieContainsToken(id, TrieState{}), inTrie) << id;
    if (inTrie) {
        const std::optional<TrieState> state = profile.walkTrie(entry.bytes);
        ASSERT_TRUE(state) << id;
        EXPECT_EQ(profile.advance(TrieState{}, id), state) << id;
        EXPECT_EQ(profile.tokenBytes(profile.terminalToken(*state).value()), entry.bytes) << id;
    }
}

TEST(MmapAutocompleteProfileQuery, WriterRoundTripOfEveryKindOfToken)
{
    const MmapAutocompleteProfile profile = mixedProfile();
    for (const ACPFTokenEntry& entry : testing::mixedEntries()) {
        expectAnswersOf(profile, entry);
    }
    EXPECT_EQ(profile.specialList(SpecialList::excluded).toVector(), (std::vector<int32_t>{0, 9}));
    EXPECT_EQ(profile.specialList(SpecialList::stop).toVector(), (std::vector<int32_t>{8, 11}));
    EXPECT_EQ(profile.specialList(SpecialList::newline).toVector(), (std::vector<int32_t>{4}));
    EXPECT_EQ(profile.specialList(SpecialList::whitespace).toVector(), (std::vector<int32_t>{4}));
    EXPECT_EQ(profile.specialList(SpecialList::sentenceEnd).toVector(), (std::vector<int32_t>{5, 11}));
    EXPECT_EQ(profile.specialList(SpecialList::emoji).toVector(), (std::vector<int32_t>{6}));
    EXPECT_EQ(profile.specialList(SpecialList::chatMarker).toVector(), (std::vector<int32_t>{8}));
}

TEST(MmapAutocompleteProfileQuery, RandomVocabulariesRoundTrip)
{
    const std::array<Flags, 12> flags{
        Flags::special,    Flags::excluded,         Flags::stop,        Flags::whitespace,  Flags::newline,
        Flags::wordStart,  Flags::wordContinuation, Flags::punctuation, Flags::sentenceEnd, Flags::emoji,
        Flags::chatMarker, Flags::invalidUTF8};
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        const int32_t size = static_cast<int32_t>(random() % 300);
        std::vector<ACPFTokenEntry> entries;
        for (int32_t id = 0; id < size; ++id) {
            Bytes bytes(random() % 5);
            for (uint8_t& byte : bytes) {
                byte = "ab \n.\xF0"[random() % 6];
            }
            Flags tokenFlags;
            for (Flags flag : flags) {
                if (random() % 6 == 0) {
                    tokenFlags.insert(flag);
                }
            }
            entries.push_back({.tokenID = id,
                               .bytes = bytes,
                               .flags = tokenFlags,
                               .staticBias = static_cast<float>(random() % 7) - 3.0f,
                               .displayWidth = static_cast<int64_t>(random() % 100)});
        }
        std::shuffle(entries.begin(), entries.end(), random);
        const MmapAutocompleteProfile profile =
            testing::openProfile(ACPFWriter::encode(testing::profileInput(entries)));
        for (const ACPFTokenEntry& entry : entries) {
            expectAnswersOf(profile, entry);
        }
        for (SpecialList list : allSpecialLists) {
            std::vector<int32_t> expected;
            for (const ACPFTokenEntry& entry : entries) {
                if (entry.flags.contains(flag(list))) {
                    expected.push_back(entry.tokenID);
                }
            }
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(profile.specialList(list).toVector(), expected) << seed << " " << caseName(list);
        }
    }
}

TEST(MmapAutocompleteProfileQuery, IdsOutsideTheVocabularyGetNeutralAnswers)
{
    const MmapAutocompleteProfile profile = mixedProfile();
    for (int32_t id : outsideIDs) {
        EXPECT_EQ(profile.record(id), std::nullopt) << id;
        EXPECT_EQ(profile.rawRecord(id), std::nullopt) << id;
        for (CompletionMode mode : allCompletionModes) {
            EXPECT_TRUE(profile.isSuppressed(id, mode)) << id;
            EXPECT_EQ(profile.bias(id, mode, true), 0.0f) << id;
        }
        EXPECT_EQ(profile.displayWidth(id), 0) << id;
        EXPECT_EQ(profile.stopBehavior(id), TokenStopBehavior::continueGeneration) << id;
        EXPECT_TRUE(profile.matchesRemainingPrefix(id, {})) << id;
        EXPECT_FALSE(profile.matchesRemainingPrefix(id, utf8Bytes("a"))) << id;
        EXPECT_EQ(profile.tokenBytes(id), Bytes{}) << id;
        EXPECT_EQ(profile.tokenBytesEqual(id, {}), std::nullopt) << id;
        EXPECT_EQ(profile.withTokenBytes(id, [](std::span<const uint8_t>) { return 1; }), std::nullopt) << id;
        EXPECT_FALSE(profile.trieContainsToken(id, TrieState{})) << id;
        EXPECT_EQ(profile.advance(TrieState{}, id), std::nullopt) << id;
    }
}

TEST(MmapAutocompleteProfileQuery, SuppressionByModeAndSingleLine)
{
    const MmapAutocompleteProfile profile = testing::openProfile(ACPFWriter::encode(testing::profileInput({
        tokenEntry(0, "w", Flags::wordStart),
        tokenEntry(1, "\n", Flags::newline | Flags::whitespace),
        tokenEntry(2, "\xE2\x9C\xA8", Flags::emoji),
        tokenEntry(3, "<s>", Flags::special),
        tokenEntry(4, "q", Flags::excluded),
        tokenEntry(5, "<|user|>", Flags::chatMarker),
        tokenEntry(6, "\xE2\x9C\xA8\n", Flags::emoji | Flags::newline),
    })));
    using M = CompletionMode;
    struct Case {
        int32_t id;
        std::array<bool, 5> multiLine;  // prose, code, terminal, emoji, correction
        std::array<bool, 5> singleLine;
    };
    const Case cases[] = {
        {0, {false, false, false, false, false}, {false, false, false, false, false}},
        {1, {true, false, false, false, false}, {true, true, true, true, true}},
        {2, {true, true, true, false, true}, {true, true, true, false, true}},
        {3, {true, true, true, true, true}, {true, true, true, true, true}},
        {4, {true, true, true, true, true}, {true, true, true, true, true}},
        {5, {true, true, true, true, true}, {true, true, true, true, true}},
        {6, {true, true, true, false, true}, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        for (size_t m = 0; m < allCompletionModes.size(); ++m) {
            const M mode = allCompletionModes[m];
            EXPECT_EQ(profile.isSuppressed(c.id, mode), c.multiLine[m]) << c.id << " mode " << m;
            EXPECT_EQ(profile.isSuppressed(c.id, mode, false), c.multiLine[m]) << c.id << " mode " << m;
            EXPECT_EQ(profile.isSuppressed(c.id, mode, true), c.singleLine[m]) << c.id << " mode " << m;
        }
    }
}

TEST(MmapAutocompleteProfileQuery, BiasAddsTheModeAndSingleLineOverrides)
{
    ProfileImage image = ProfileImage::of(testing::profileInput({
        tokenEntry(0, "a", {}, 0.5f),
        tokenEntry(1, "b", {}, -1.0f),
        tokenEntry(2, "c", {}, 0.0f),
    }));
    // prose: id 0 +1 then +2 (the later pair wins); code: id 1 +4; singleLine: id 0 -8.
    Bytes tables = testing::littleEndianWords({6, 2, 0});
    appendLittleEndian(tables, 1.0f);
    appendLittleEndian(tables, uint32_t{0});
    appendLittleEndian(tables, 2.0f);
    appendLittleEndian(tables, uint32_t{1});
    appendLittleEndian(tables, uint32_t{1});
    appendLittleEndian(tables, 4.0f);
    tables.resize(tables.size() + 12, 0);  // terminal, emoji, correction: empty
    appendLittleEndian(tables, uint32_t{1});
    appendLittleEndian(tables, uint32_t{0});
    appendLittleEndian(tables, -8.0f);
    image.payload(SectionKind::biasTables) = tables;
    const MmapAutocompleteProfile profile = testing::openProfile(image.bytes());

    using M = CompletionMode;
    EXPECT_EQ(profile.bias(0, M::prose), 2.5f);
    EXPECT_EQ(profile.bias(0, M::prose, true), -5.5f);
    EXPECT_EQ(profile.bias(0, M::code, false), 0.5f);
    EXPECT_EQ(profile.bias(0, M::terminal, true), -7.5f);
    EXPECT_EQ(profile.bias(1, M::code), 3.0f);
    EXPECT_EQ(profile.bias(1, M::code, true), 3.0f);
    EXPECT_EQ(profile.bias(1, M::prose), -1.0f);
    EXPECT_EQ(profile.bias(2, M::emoji, true), 0.0f);
}

TEST(MmapAutocompleteProfileQuery, StopBehaviorPrefersStopOverSentenceEnd)
{
    const MmapAutocompleteProfile profile = mixedProfile();
    EXPECT_EQ(profile.stopBehavior(1), TokenStopBehavior::continueGeneration);
    EXPECT_EQ(profile.stopBehavior(5), TokenStopBehavior::stopAndDisplay);
    EXPECT_EQ(profile.stopBehavior(8), TokenStopBehavior::stopAndSuppress);
    EXPECT_EQ(profile.stopBehavior(11), TokenStopBehavior::stopAndSuppress);  // stop and sentenceEnd
}

TEST(MmapAutocompleteProfileQuery, RemainingPrefixMatchesInEitherDirection)
{
    const MmapAutocompleteProfile profile = mixedProfile();
    struct Case {
        int32_t id;
        std::string remaining;
        bool matches;
    };
    const Case cases[] = {
        {2, "a", true}, {2, "abc", true}, {2, "ab", true}, {2, "b", false},  {2, "ax", false},
        {0, "a", true}, {0, "", true},    {-1, "", true},  {10, " t", true}, {10, "the", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profile.matchesRemainingPrefix(c.id, utf8Bytes(c.remaining)), c.matches)
            << c.id << " '" << c.remaining << "'";
    }
}

TEST(MmapAutocompleteProfileQuery, WalkTrieFallsBackToTheLongestPrefix)
{
    const MmapAutocompleteProfile profile = mixedProfile();
    const TrieState a = profile.walkTrie(utf8Bytes("a")).value();
    const TrieState ab = profile.walkTrie(utf8Bytes("ab")).value();
    const TrieState abc = profile.walkTrie(utf8Bytes("abc")).value();

    EXPECT_EQ(profile.walkTrie({}), TrieState{0});
    EXPECT_EQ(profile.walkTrie(utf8Bytes("z")), std::nullopt);
    EXPECT_EQ(profile.walkTrie(utf8Bytes("x")), std::nullopt);  // excluded: not in the trie
    EXPECT_EQ(profile.walkTrie(utf8Bytes("abz")), ab);
    EXPECT_EQ(profile.walkTrie(utf8Bytes("abcd")), abc);
    EXPECT_EQ(profile.walkTrie(utf8Bytes(" thx")), profile.walkTrie(utf8Bytes(" th")));
    EXPECT_EQ(profile.terminalToken(a), 1);
    EXPECT_EQ(profile.terminalToken(ab), 7);
    EXPECT_EQ(profile.terminalToken(TrieState{0}), std::nullopt);
    EXPECT_EQ(profile.terminalToken(profile.walkTrie(utf8Bytes(" th")).value()), std::nullopt);
    EXPECT_EQ(profile.terminalToken(TrieState{profile.trieNodeCount()}), std::nullopt);
}

TEST(MmapAutocompleteProfileQuery, AdvanceAndContainsDoNotFallBack)
{
    const MmapAutocompleteProfile profile = mixedProfile();
    const TrieState root{};
    const TrieState a = profile.walkTrie(utf8Bytes("a")).value();
    const TrieState ab = profile.walkTrie(utf8Bytes("ab")).value();

    EXPECT_EQ(profile.advance(root, 1), a);
    EXPECT_EQ(profile.advance(a, 1), std::nullopt);  // "aa" is not in the trie
    EXPECT_EQ(profile.advance(ab, 0), ab);  // no bytes: the same state
    EXPECT_EQ(profile.advance(TrieState{999}, 0), TrieState{999});
    EXPECT_EQ(profile.advance(TrieState{999}, 1), std::nullopt);
    EXPECT_EQ(profile.advance(root, 9), std::nullopt);  // excluded "x" has no path

    EXPECT_TRUE(profile.trieContainsToken(2, root));  // the terminal is 7, with the same bytes
    EXPECT_TRUE(profile.trieContainsToken(7, root));
    EXPECT_FALSE(profile.trieContainsToken(3, a));  // "a" + "abc" is not in the trie
    EXPECT_FALSE(profile.trieContainsToken(2, a));  // "aab"
    EXPECT_TRUE(profile.trieContainsToken(8, root));  // flags other than excluded do not matter
    EXPECT_FALSE(profile.trieContainsToken(9, root));
    EXPECT_FALSE(profile.trieContainsToken(0, root));
    EXPECT_FALSE(profile.trieContainsToken(1, TrieState{999}));
}

TEST(MmapAutocompleteProfileQuery, SpecialListsBeyondTheDeclaredCountAreEmpty)
{
    ProfileImage image = ProfileImage::of(testing::profileInput(testing::mixedEntries()));
    image.payload(SectionKind::specialLists) = testing::littleEndianWords({2, 1, 4, 2, 3, 5});
    const MmapAutocompleteProfile profile = testing::openProfile(image.bytes());
    EXPECT_EQ(profile.specialList(SpecialList::excluded).toVector(), (std::vector<int32_t>{4}));
    EXPECT_EQ(profile.specialList(SpecialList::stop).toVector(), (std::vector<int32_t>{3, 5}));
    for (SpecialList list : {SpecialList::newline, SpecialList::chatMarker}) {
        const SpecialListSlice slice = profile.specialList(list);
        EXPECT_TRUE(slice.empty());
        EXPECT_EQ(slice.offset(), profile.section(SectionKind::specialLists).offset + 24);
        EXPECT_TRUE(profile.specialListFits(list));
    }
}

TEST(MmapAutocompleteProfileQuery, SpecialListSliceIsARandomAccessCollection)
{
    ProfileImage image = ProfileImage::of(testing::profileInput(testing::mixedEntries()));
    image.payload(SectionKind::specialLists) = testing::littleEndianWords({7, 4, 3, 5, 0xFFFFFFFF, 9});
    const MmapAutocompleteProfile profile = testing::openProfile(image.bytes());
    const SpecialListSlice slice = profile.specialList(SpecialList::excluded);
    EXPECT_EQ(slice.size(), 4u);
    EXPECT_EQ(slice[2], -1);  // ids are read as signed 32-bit values
    EXPECT_EQ(slice.end() - slice.begin(), 4);
    EXPECT_EQ(*(slice.begin() + 3), 9);
    EXPECT_EQ(slice.begin()[1], 5);
    EXPECT_EQ(*std::prev(slice.end()), 9);
    EXPECT_EQ(std::ranges::distance(slice.begin() + 1, slice.end()), 3);
    EXPECT_EQ(std::ranges::count_if(slice, [](int32_t id) { return id > 4; }), 2);
    EXPECT_THROW(slice[4], std::out_of_range);
}

TEST(MmapAutocompleteProfileQuery, ValidationStringsThatDoNotFitAreEmpty)
{
    struct Case {
        Bytes payload;
        std::array<std::string, 3> strings;
    };
    const auto block = [](std::initializer_list<std::pair<uint32_t, std::string>> parts, size_t cut = 0) {
        Bytes bytes;
        for (const auto& [length, text] : parts) {
            appendLittleEndian(bytes, length);
            bytes.insert(bytes.end(), text.begin(), text.end());
        }
        bytes.resize(bytes.size() - cut);
        return bytes;
    };
    const Case cases[] = {
        {block({{1, "d"}, {2, "v1"}, {4, "host"}}), {"d", "v1", "host"}},
        {block({{1, "d"}, {2, "v1"}, {4, "host"}}, 1), {"d", "v1", ""}},
        {block({{1, "d"}, {2, "v1"}}, 0), {"d", "v1", ""}},
        {block({{1, "d"}, {2, "v1"}}, 4), {"d", "", ""}},
        // A length past the end leaves the cursor after it: the next length is read from there.
        {block({{99, ""}, {1, "z"}, {0, ""}}), {"", "z", ""}},
        {block({{2, "\xC3\x28"}, {1, "v"}, {1, "h"}}), {"", "v", "h"}},
        {Bytes{}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        ProfileImage image = ProfileImage::of(testing::profileInput(testing::mixedEntries()));
        image.payload(SectionKind::validation) = c.payload;
        EXPECT_EQ(testing::openProfile(image.bytes()).validationStrings(), c.strings);
    }
}

// Damage that open does not look for: every query stays inside the file and answers as for an
// id outside the vocabulary, or with an empty list.
TEST(MmapAutocompleteProfileQuery, DamagedRecordsAndListsAnswerNeutrally)
{
    const Bytes sound = ACPFWriter::encode(testing::profileInput(testing::mixedEntries()));
    const uint64_t blobLength = ACPFHeaderRaw::decode(sound).sections[1].length;

    Bytes file = sound;
    patch<uint32_t>(file, 12, 40);  // 40 ids, 12 records
    patch<uint64_t>(file, testing::recordFieldOffset(file, 1, 0), UINT64_MAX);  // offset overflows
    patch<uint32_t>(file, testing::recordFieldOffset(file, 2, 8), 1000);  // length past the blob
    patch<uint64_t>(file, testing::recordFieldOffset(file, 3, 0), blobLength - 1);  // ends past the blob
    patch<uint32_t>(file, ACPFHeaderRaw::decode(file).sections[4].offset + 4, 1'000'000);  // excluded list
    const MmapAutocompleteProfile profile = testing::openProfile(file);

    for (int32_t id : {1, 2, 3, 12, 39}) {
        EXPECT_EQ(profile.record(id), std::nullopt) << id;
        EXPECT_EQ(profile.tokenBytes(id), Bytes{}) << id;
        EXPECT_TRUE(profile.isSuppressed(id, CompletionMode::code)) << id;
        EXPECT_EQ(profile.bias(id, CompletionMode::prose, true), 0.0f) << id;
        EXPECT_EQ(profile.displayWidth(id), 0) << id;
        EXPECT_FALSE(profile.trieContainsToken(id, TrieState{})) << id;
        EXPECT_EQ(profile.advance(TrieState{}, id), std::nullopt) << id;
    }
    EXPECT_EQ(profile.rawRecord(2)->bytesLen, 1000u);
    EXPECT_EQ(profile.rawRecord(12), std::nullopt);
    EXPECT_EQ(profile.record(10)->bytes, utf8Bytes(" the"));
    // Sound tokens still answer, also those that share a trie node with a damaged one.
    EXPECT_TRUE(profile.trieContainsToken(7, TrieState{}));

    EXPECT_FALSE(profile.specialListFits(SpecialList::excluded));
    EXPECT_FALSE(profile.specialListFits(SpecialList::chatMarker));  // its header lies past the end
    for (SpecialList list : allSpecialLists) {
        EXPECT_TRUE(profile.specialList(list).empty()) << caseName(list);
    }
}

TEST(MmapAutocompleteProfileQuery, TrieWalksStopAtDamagedNodesAndEdges)
{
    const MmapAutocompleteProfile sound = mixedProfile();
    const uint32_t a = sound.walkTrie(utf8Bytes("a"))->nodeIndex;
    const uint32_t ab = sound.walkTrie(utf8Bytes("ab"))->nodeIndex;
    const Bytes soundFile = ACPFWriter::encode(testing::profileInput(testing::mixedEntries()));
    const uint64_t trie = ACPFHeaderRaw::decode(soundFile).sections[2].offset;
    const uint64_t nodes = trie + 8;
    const uint64_t edges = nodes + 12 * uint64_t{sound.trieNodeCount()};
    const uint32_t edgeFromA = TrieNodeRaw::load(soundFile, nodes + 12 * a).firstEdgeIndex;

    struct Case {
        std::string name;
        std::function<void(Bytes&)> damage;
        std::optional<TrieState> walked;  // walkTrie("abc")
    };
    const Case cases[] = {
        {"edges past the edge table", [&](Bytes& f) { patch<uint32_t>(f, nodes + 12 * a + 4, UINT32_MAX); },
         TrieState{a}},
        {"child past the node table",
         [&](Bytes& f) { patch<uint32_t>(f, edges + 8 * edgeFromA + 4, sound.trieNodeCount()); }, TrieState{a}},
        {"no edges", [&](Bytes& f) { patch<uint16_t>(f, nodes + 12 * ab + 8, 0); }, TrieState{ab}},
        {"no nodes", [&](Bytes& f) { patch<uint32_t>(f, trie, 0); }, std::nullopt},
    };
    for (const Case& c : cases) {
        Bytes file = soundFile;
        c.damage(file);
        const MmapAutocompleteProfile profile = testing::openProfile(file);
        EXPECT_EQ(profile.walkTrie(utf8Bytes("abc")), c.walked) << c.name;
        EXPECT_EQ(profile.walkTrie({}), TrieState{0}) << c.name;
        EXPECT_FALSE(profile.trieContainsToken(3, TrieState{})) << c.name;
        EXPECT_EQ(profile.advance(TrieState{}, 3), std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace quillora
