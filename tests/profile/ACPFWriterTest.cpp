#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "foundation/Crypto.h"
#include "foundation/Files.h"
#include "profile/ACPF.h"
#include "profile/ACPFHeaderRaw.h"
#include "profile/ACPFWriter.h"
#include "profile/SectionKind.h"
#include "profile/TokenProfileRecordRaw.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

using foundation::Bytes;
using foundation::crypto::hexEncoded;
using Flags = TokenProfileFlags;

ACPFTokenEntry entry(int32_t id, Bytes bytes, Flags flags = {}, int64_t displayWidth = 0)
{
    return {.tokenID = id, .bytes = std::move(bytes), .flags = flags, .displayWidth = displayWidth};
}

ACPFProfileInput inputOf(int64_t vocabSize, std::vector<ACPFTokenEntry> entries, std::string family = "")
{
    return {
        .modelFamily = std::move(family),
        .vocabSize = vocabSize,
        .tokenizerDigest = {.lo = 0x0123456789abcdef, .hi = 0xfedcba9876543210},
        .entries = std::move(entries),
        .ggufMetadataDigest = "",
        .generatorVersion = std::string(ACPF::generatorVersion),
        .builderHost = "h",
    };
}

std::span<const uint8_t> section(const Bytes& image, SectionKind kind)
{
    const ACPFSectionRaw raw = ACPFHeaderRaw::decode(image).sections[static_cast<size_t>(kind)];
    return std::span(image).subspan(raw.offset, raw.length);
}

std::string sectionHex(const Bytes& image, SectionKind kind) { return hexEncoded(section(image, kind)); }

std::string uint32Hex(std::initializer_list<uint32_t> values)
{
    std::string hex;
    for (uint32_t value : values) {
        const uint8_t bytes[] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                 static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        hex += hexEncoded(bytes);
    }
    return hex;
}

// id 0 "a", id 1 "ab", id 2 "b", id 3 no bytes.
std::vector<ACPFTokenEntry> workedExampleEntries()
{
    return {entry(0, {0x61}, {}, 1), entry(1, {0x61, 0x62}, {}, 2), entry(2, {0x62}, {}, 1), entry(3, {})};
}

std::string workedExampleBuckets()
{
    std::string hex;
    for (uint32_t b = 0; b <= 256; ++b) {
        hex += uint32Hex({b <= 0x61 ? 0u : b == 0x62 ? 2u : 3u});
    }
    return hex + uint32Hex({0, 1, 2});
}

TEST(ACPFWriter, WorkedExampleByteForByte)
{
    const Bytes image = ACPFWriter::encode(inputOf(4, workedExampleEntries()));

    EXPECT_EQ(sectionHex(image, SectionKind::tokenBytes), "61616262");
    EXPECT_EQ(sectionHex(image, SectionKind::tokenTable), "0000000000000000"
                                                          "01000000"
                                                          "00000000"
                                                          "00000000"
                                                          "0100"
                                                          "0000"
                                                          "6100"
                                                          "0100"
                                                          "00000000"
                                                          "0100000000000000"
                                                          "02000000"
                                                          "00000000"
                                                          "00000000"
                                                          "0200"
                                                          "0000"
                                                          "6100"
                                                          "0300"
                                                          "00000000"
                                                          "0300000000000000"
                                                          "01000000"
                                                          "00000000"
                                                          "00000000"
                                                          "0100"
                                                          "0000"
                                                          "6200"
                                                          "0200"
                                                          "00000000"
                                                          "0400000000000000"
                                                          "00000000"
                                                          "00000000"
                                                          "00000000"
                                                          "0000"
                                                          "0000"
                                                          "0001"
                                                          "ffff"
                                                          "00000000");
    EXPECT_EQ(sectionHex(image, SectionKind::prefixTrie),
              "04000000"
              "03000000"  // 4 nodes, 3 edges
              "ffffffff"
              "00000000"
              "0200"
              "0000"  // root: edges 0 and 1
              "00000000"
              "02000000"
              "0100"
              "0000"  // "a", terminal 0: edge 2
              "02000000"
              "03000000"
              "0000"
              "0000"  // "b", terminal 2
              "01000000"
              "03000000"
              "0000"
              "0000"  // "ab", terminal 1
              "61000000"
              "01000000"  // a -> 1
              "62000000"
              "02000000"  // b -> 2
              "62000000"
              "03000000");  // a b -> 3
    EXPECT_EQ(section(image, SectionKind::prefixTrie).size(), 80u);
    EXPECT_EQ(sectionHex(image, SectionKind::prefixBuckets), workedExampleBuckets());
    EXPECT_EQ(sectionHex(image, SectionKind::specialLists), uint32Hex({7, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sectionHex(image, SectionKind::biasTables), uint32Hex({6, 0, 0, 0, 0, 0, 0}));

    const ACPFHeaderRaw header = ACPFHeaderRaw::decode(image);
    const std::array<uint64_t, 7> offsets{256, 384, 448, 576, 1664, 1728, 1792};
    for (size_t k = 0; k < offsets.size(); ++k) {
        EXPECT_EQ(header.sections[k].offset, offsets[k]) << k;
    }
    EXPECT_EQ(header.sections[1].itemCount, 4u);  // blob bytes
    EXPECT_EQ(header.sections[2].itemCount, 4u);  // trie nodes
    EXPECT_EQ(header.sections[3].itemCount, 3u);  // bucket ids
}

TEST(ACPFWriter, InputOrderChangesOnlyTheBlobAndOffsets)
{
    std::vector<ACPFTokenEntry> reversed = workedExampleEntries();
    std::reverse(reversed.begin(), reversed.end());
    const Bytes forward = ACPFWriter::encode(inputOf(4, workedExampleEntries()));
    const Bytes backward = ACPFWriter::encode(inputOf(4, reversed));

    EXPECT_EQ(sectionHex(backward, SectionKind::tokenBytes), "62616261");
    for (SectionKind kind : {SectionKind::prefixTrie, SectionKind::prefixBuckets, SectionKind::specialLists,
                             SectionKind::biasTables, SectionKind::validation}) {
        EXPECT_EQ(sectionHex(backward, kind), sectionHex(forward, kind)) << caseName(kind);
    }
    const std::array<uint64_t, 4> offsets{3, 1, 0, 0};
    for (size_t id = 0; id < 4; ++id) {
        const auto table = section(forward, SectionKind::tokenTable);
        TokenProfileRecordRaw expected = TokenProfileRecordRaw::load(table, ACPF::recordSize * id);
        expected.bytesOffset = offsets[id];
        EXPECT_EQ(TokenProfileRecordRaw::load(section(backward, SectionKind::tokenTable), ACPF::recordSize * id),
                  expected);
    }
}

TEST(ACPFWriter, EmptyVocabularyHasTheMinimalLayout)
{
    const Bytes image = ACPFWriter::encode(inputOf(0, {}));
    ASSERT_EQ(image.size(), 1600u);
    const ACPFHeaderRaw header = ACPFHeaderRaw::decode(image);
    EXPECT_EQ(header.magic, ACPF::magic);
    EXPECT_EQ(image[6], 0x02);
    EXPECT_EQ(image[7], 0x01);
    EXPECT_EQ(header.headerSize, 256u);
    EXPECT_EQ(header.vocabSize, 0u);
    EXPECT_EQ(header.tokenizerHashLo, 0x0123456789abcdefu);
    EXPECT_EQ(header.tokenizerHashHi, 0xfedcba9876543210u);
    const std::array<ACPFSectionRaw, 7> sections{{
        {256, 0, 32, 0},
        {256, 0, 1, 0},
        {256, 20, 0, 1},
        {320, 1028, 0, 0},
        {1408, 32, 0, 7},
        {1472, 28, 0, 6},
        {1536, 30, 0, 1},
    }};
    EXPECT_EQ(header.sections, sections);
    EXPECT_EQ(sectionHex(image, SectionKind::prefixTrie), "01000000"
                                                          "00000000"
                                                          "ffffffff"
                                                          "00000000"
                                                          "0000"
                                                          "0000");
    EXPECT_EQ(sectionHex(image, SectionKind::prefixBuckets), std::string(1028 * 2, '0'));
    EXPECT_EQ(foundation::asChars(section(image, SectionKind::validation)),
              std::string("\0\0\0\0\x11\0\0\0quillora-acpf-1.0\x01\0\0\0h", 30));
}

TEST(ACPFWriter, LaterOfTwoIdenticalTokensIsTheTerminal)
{
    for (bool zeroFirst : {true, false}) {
        std::vector<ACPFTokenEntry> entries{entry(0, {'a', 'b'}), entry(1, {'a', 'b'})};
        if (!zeroFirst) {
            std::swap(entries[0], entries[1]);
        }
        const Bytes image = ACPFWriter::encode(inputOf(2, entries));
        const auto table = section(image, SectionKind::tokenTable);
        const uint16_t terminal0 = TokenProfileRecordRaw::load(table, 0).trieTerminal;
        const uint16_t terminal1 = TokenProfileRecordRaw::load(table, ACPF::recordSize).trieTerminal;
        EXPECT_EQ(zeroFirst ? terminal1 : terminal0, 2);
        EXPECT_EQ(zeroFirst ? terminal0 : terminal1, ACPF::noTrieTerminal);
        // The node of "ab" names the later token; both ids are in the bucket of "a".
        const auto trie = section(image, SectionKind::prefixTrie);
        EXPECT_EQ(hexEncoded(trie.subspan(8 + 2 * 12, 4)), zeroFirst ? "01000000" : "00000000");
        EXPECT_EQ(hexEncoded(section(image, SectionKind::prefixBuckets).subspan(1028)), uint32Hex({0, 1}));
    }
}

TEST(ACPFWriter, ExcludedTokensKeepTheirRecordsButStayOutOfTrieAndBuckets)
{
    const Bytes image =
        ACPFWriter::encode(inputOf(2, {entry(0, {'a'}, Flags::excluded | Flags::special, 1), entry(1, {'b'}, {}, 1)}));
    const TokenProfileRecordRaw excluded = TokenProfileRecordRaw::load(section(image, SectionKind::tokenTable), 0);
    EXPECT_EQ(excluded.bytesLen, 1u);
    EXPECT_EQ(excluded.firstByte, 'a');
    EXPECT_EQ(excluded.trieTerminal, ACPF::noTrieTerminal);
    EXPECT_EQ(excluded.flags, (Flags::excluded | Flags::special).rawValue);
    EXPECT_EQ(sectionHex(image, SectionKind::tokenBytes), "6162");
    EXPECT_EQ(sectionHex(image, SectionKind::prefixTrie), "02000000"
                                                          "01000000"
                                                          "ffffffff"
                                                          "00000000"
                                                          "0100"
                                                          "0000"
                                                          "01000000"
                                                          "01000000"
                                                          "0000"
                                                          "0000"
                                                          "62000000"
                                                          "01000000");
    EXPECT_EQ(hexEncoded(section(image, SectionKind::prefixBuckets).subspan(1028)), uint32Hex({1}));
    EXPECT_EQ(sectionHex(image, SectionKind::specialLists), uint32Hex({7, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ACPFWriter, SpecialListsAndBiasTablesAreSortedByID)
{
    const float newlineBias = -2.0f;
    const Bytes image =
        ACPFWriter::encode(inputOf(4, {
                                          entry(3, {'\n'}, Flags::whitespace | Flags::newline | Flags::stop),
                                          entry(2, {0xF0, 0x9F, 0x98, 0x80}, Flags::emoji),
                                          entry(1, {'x'}),
                                          entry(0, {'\n', '\n'}, Flags::whitespace | Flags::newline),
                                      }));
    EXPECT_EQ(sectionHex(image, SectionKind::specialLists), uint32Hex({7, 0, 1, 3, 2, 0, 3, 2, 0, 3, 0, 1, 2, 0}));
    const std::string ban = "000080ff";
    const std::string minusTwo = hexEncoded(std::span(reinterpret_cast<const uint8_t*>(&newlineBias), 4));
    EXPECT_EQ(sectionHex(image, SectionKind::biasTables),
              uint32Hex({6, 2, 0}) + minusTwo + uint32Hex({3}) + minusTwo  // prose
                  + uint32Hex({0, 0, 1, 2}) + "00004040"  // code, terminal, emoji 3.0
                  + uint32Hex({0, 2, 0}) + ban + uint32Hex({3}) + ban);  // correction, singleLine
}

TEST(ACPFWriter, StaticBiasGoesOnlyIntoTheRecord)
{
    ACPFTokenEntry biased = entry(0, {'a'});
    biased.staticBias = 5.0f;
    biased.tokenType = 0x0204;
    const Bytes image = ACPFWriter::encode(inputOf(1, {biased}));
    const TokenProfileRecordRaw record = TokenProfileRecordRaw::load(section(image, SectionKind::tokenTable), 0);
    EXPECT_EQ(record.staticBias, 5.0f);
    EXPECT_EQ(record.tokenType, 0x0204);
    EXPECT_EQ(sectionHex(image, SectionKind::biasTables), uint32Hex({6, 0, 0, 0, 0, 0, 0}));
}

TEST(ACPFWriter, CapsDisplayWidthAndRoundsTheBuildTime)
{
    const Bytes wide = ACPFWriter::encode(inputOf(1, {entry(0, {'a'}, {}, 70000)}));
    EXPECT_EQ(TokenProfileRecordRaw::load(section(wide, SectionKind::tokenTable), 0).displayWidth, 65535);

    const std::pair<int64_t, int64_t> cases[] = {
        {1500, 2}, {2499, 2}, {500, 1}, {-400, 0}, {-1500, -2}, {1'700'000'000'000, 1'700'000'000},
    };
    for (const auto& [milli, seconds] : cases) {
        ACPFProfileInput input = inputOf(0, {});
        input.buildTimestamp = foundation::WallTime::fromTimeIntervalSince1970(static_cast<double>(milli) / 1000.0);
        input.headerFlags = 0x80000001;
        const ACPFHeaderRaw header = ACPFHeaderRaw::decode(ACPFWriter::encode(input));
        EXPECT_EQ(header.buildTimestamp, seconds) << milli;
        EXPECT_EQ(header.flags, 0x80000001u);
    }
}

TEST(ACPFWriter, FamilyOfUpTo1024BytesFollowsTheHeader)
{
    const Bytes image = ACPFWriter::encode(inputOf(0, {}, std::string(1024, 'f')));
    const ACPFHeaderRaw header = ACPFHeaderRaw::decode(image);
    EXPECT_EQ(header.headerSize, 1280u);
    EXPECT_EQ(header.modelFamilyLen, 1024u);
    EXPECT_EQ(header.sections[0].offset, 1280u);
    EXPECT_EQ(foundation::asChars(std::span(image).subspan(216, 1024)), std::string(1024, 'f'));
    EXPECT_EQ(image.size(), 1280u + 1600u - 256u);
}

TEST(ACPFWriter, RejectsInputWithThePartsTexts)
{
    struct Case {
        ACPFProfileInput input;
        ACPFWriteError::Case error;
        std::string message;
    };
    const Case cases[] = {
        {inputOf(3, {entry(0, {}), entry(1, {}), entry(1, {})}), ACPFWriteError::recordOutOfRange{1, 3},
         "ACPFWriter: token id 1 out of range for vocab size 3"},
        {inputOf(3, {entry(0, {}), entry(1, {})}), ACPFWriteError::wrongRecordCount{3, 2},
         "ACPFWriter: expected exactly 3 records, got 2"},
        {inputOf(1, {entry(-1, {})}), ACPFWriteError::recordOutOfRange{-1, 1},
         "ACPFWriter: token id -1 out of range for vocab size 1"},
        {inputOf(2, {entry(0, {}), entry(2, {})}), ACPFWriteError::recordOutOfRange{2, 2},
         "ACPFWriter: token id 2 out of range for vocab size 2"},
        {inputOf(-1, {}), ACPFWriteError::wrongRecordCount{-1, 0}, "ACPFWriter: expected exactly -1 records, got 0"},
        {inputOf(0, {}, std::string(1025, 'f')), ACPFWriteError::familyStringTooLong{1025, 1024},
         "ACPFWriter: model_family string length 1025 exceeds max 1024"},
        // The entries are checked before the family, the count before the entries.
        {inputOf(1, {entry(5, {})}, std::string(2000, 'f')), ACPFWriteError::recordOutOfRange{5, 1},
         "ACPFWriter: token id 5 out of range for vocab size 1"},
        {inputOf(2, {entry(5, {})}), ACPFWriteError::wrongRecordCount{2, 1},
         "ACPFWriter: expected exactly 2 records, got 1"},
    };
    for (const Case& c : cases) {
        try {
            ACPFWriter::encode(c.input);
            ADD_FAILURE() << c.message;
        } catch (const ACPFWriteError& error) {
            EXPECT_EQ(error, ACPFWriteError(c.error));
            EXPECT_EQ(error.message(), c.message);
        }
    }
    EXPECT_EQ(ACPFWriteError(ACPFWriteError::tokenBytesTooLong{5, 4294967296, 4294967295}).message(),
              "ACPFWriter: token 5 bytes length 4294967296 exceeds max 4294967295");
    EXPECT_THROW(ACPFWriter::encode(inputOf(1, {entry(0, {'a'}, {}, -1)})), std::invalid_argument);
}

TEST(ACPFWriter, SameInputSameBytes)
{
    ACPFProfileInput input = inputOf(4, workedExampleEntries(), "qwen-v4");
    input.buildTimestamp = foundation::WallTime::fromTimeIntervalSince1970(1'700'000'000);
    EXPECT_EQ(ACPFWriter::encode(input), ACPFWriter::encode(input));
}

TEST(ACPFWriter, WriteReplacesTheFileAtomically)
{
    testing::TemporaryDirectory directory;
    const std::filesystem::path path = directory / "m.quillora-acpf.bin";
    foundation::files::writeFileAtomically(path, Bytes{'o', 'l', 'd'});
    const ACPFProfileInput input = inputOf(4, workedExampleEntries());
    ACPFWriter::write(input, path);
    EXPECT_EQ(foundation::files::readFile(path), ACPFWriter::encode(input));

    EXPECT_THROW(ACPFWriter::write(inputOf(1, {}), path), ACPFWriteError);
    EXPECT_EQ(foundation::files::readFile(path), ACPFWriter::encode(input));
}

}  // namespace
}  // namespace quillora
