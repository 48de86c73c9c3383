#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "foundation/Crypto.h"
#include "profile/ACPF.h"
#include "profile/ACPFHeaderRaw.h"
#include "profile/ACPFOpenError.h"
#include "profile/BiasMode.h"
#include "profile/SectionKind.h"
#include "profile/SpecialList.h"
#include "profile/TokenProfileRecordRaw.h"
#include "profile/TrieEdge.h"
#include "profile/TrieNodeRaw.h"

namespace quillora {
namespace {

using foundation::Bytes;
using foundation::crypto::hexEncoded;

template <typename Raw>
Bytes encoded(const Raw& raw)
{
    Bytes bytes;
    raw.encode(bytes);
    return bytes;
}

TEST(ACPFFormat, EnumerationsKeepTheFileOrderAndCaseNames)
{
    ASSERT_EQ(allSectionKinds.size(), ACPF::sectionCount);
    for (size_t i = 0; i < allSectionKinds.size(); ++i) {
        EXPECT_EQ(static_cast<size_t>(allSectionKinds[i]), i);
    }
    EXPECT_EQ(caseName(SectionKind::prefixTrie), "prefixTrie");
    EXPECT_EQ(caseName(SectionKind::validation), "validation");
    for (size_t i = 0; i < allSpecialLists.size(); ++i) {
        EXPECT_EQ(static_cast<size_t>(allSpecialLists[i]), i);
    }
    EXPECT_EQ(caseName(SpecialList::sentenceEnd), "sentenceEnd");
    EXPECT_EQ(flag(SpecialList::chatMarker), TokenProfileFlags::chatMarker);
    EXPECT_EQ(flag(SpecialList::newline).rawValue, 16u);
    for (size_t i = 0; i < allBiasModes.size(); ++i) {
        EXPECT_EQ(static_cast<size_t>(allBiasModes[i]), i);
    }
    EXPECT_EQ(caseName(BiasMode::singleLine), "singleLine");
    EXPECT_EQ(TokenProfileFlags::invalidUTF8.rawValue, 2048u);
    EXPECT_EQ(ACPF::fixedHeaderSize, 48 + ACPF::sectionCount * ACPF::sectionEntrySize);
}

TEST(ACPFFormat, HeaderAreaGrowsInStepsOf64)
{
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 256}, {40, 256}, {41, 320}, {48, 320}, {104, 320}, {105, 384}, {1024, 1280},
    };
    for (const auto& [familyLength, headerSize] : cases) {
        EXPECT_EQ(ACPF::headerSizeForFamilyLength(familyLength), headerSize) << familyLength;
    }
    EXPECT_EQ(ACPF::alignedUp(0), 0u);
    EXPECT_EQ(ACPF::alignedUp(64), 64u);
    EXPECT_EQ(ACPF::alignedUp(65), 128u);
}

TEST(ACPFFormat, SectionsFollowEachOtherOnAlignedOffsets)
{
    // The empty vocabulary: trie root only, 257 zero bucket starts, seven empty lists, six
    // empty tables, validation strings of 0, 17 and 1 bytes.
    const ACPF::Placement placement = ACPF::placeSections(0, {0, 0, 20, 1028, 32, 28, 30});
    EXPECT_EQ(placement.headerSize, 256u);
    EXPECT_EQ(placement.offsets, (std::array<uint64_t, 7>{256, 256, 256, 320, 1408, 1472, 1536}));
    EXPECT_EQ(placement.fileSize, 1600u);

    const ACPF::Placement long_ = ACPF::placeSections(41, {64, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(long_.offsets, (std::array<uint64_t, 7>{320, 384, 448, 448, 448, 448, 448}));
    EXPECT_EQ(long_.fileSize, 448u);
}

ACPFHeaderRaw sampleHeader()
{
    ACPFHeaderRaw header{
        .magic = ACPF::magic,
        .version = 1,
        .endian = ACPF::endianSentinel,
        .headerSize = 320,
        .vocabSize = 0x01020304,
        .tokenizerHashLo = 0x1122334455667788,
        .tokenizerHashHi = 0x99AABBCCDDEEFF00,
        .modelFamilyLen = 41,
        .flags = 7,
        .buildTimestamp = -2,
    };
    for (size_t k = 0; k < header.sections.size(); ++k) {
        header.sections[k] = {.offset = 64 * (k + 5),
                              .length = k,
                              .itemSize = k == 0 ? 32u : 0u,
                              .itemCount = static_cast<uint32_t>(100 + k)};
    }
    return header;
}

TEST(ACPFFormat, HeaderEncodesFieldByFieldLittleEndianAndDecodesBack)
{
    const ACPFHeaderRaw header = sampleHeader();
    const Bytes bytes = encoded(header);
    ASSERT_EQ(bytes.size(), ACPF::fixedHeaderSize);
    EXPECT_EQ(hexEncoded(std::span(bytes).first(48)),
              "41435046"  // magic
              "0100"  // version
              "0201"  // endian sentinel 0x0102
              "40010000"  // headerSize 320
              "04030201"  // vocabSize
              "8877665544332211"  // tokenizerHashLo
              "00ffeeddccbbaa99"  // tokenizerHashHi
              "29000000"  // modelFamilyLen 41
              "07000000"  // flags
              "feffffffffffffff");  // buildTimestamp -2
    // Section entry 1 at 48 + 24.
    EXPECT_EQ(hexEncoded(std::span(bytes).subspan(72, 24)), "8001000000000000"
                                                            "0100000000000000"
                                                            "00000000"
                                                            "65000000");
    EXPECT_EQ(ACPFHeaderRaw::decode(bytes), header);

    Bytes longer = bytes;
    longer.resize(4096, 0xAB);
    EXPECT_EQ(ACPFHeaderRaw::decode(longer), header);
}

TEST(ACPFFormat, HeaderDecodeOfTooFewBytesFailsWithFileTooSmall)
{
    const Bytes bytes = encoded(sampleHeader());
    for (size_t size : {size_t{215}, size_t{0}}) {
        try {
            ACPFHeaderRaw::decode(std::span(bytes).first(size));
            FAIL() << "decoded " << size << " bytes";
        } catch (const ACPFOpenError& error) {
            EXPECT_EQ(error, ACPFOpenError(ACPFOpenError::fileTooSmall{216, static_cast<int64_t>(size)}));
            EXPECT_EQ(error.message(),
                      "ACPF: file is too small (expected at least 216 bytes, got " + std::to_string(size) + ")");
        }
    }
}

TEST(ACPFFormat, RecordIs32BytesWithZeroPaddingAndLoadsAtAnOffset)
{
    const TokenProfileRecordRaw record{
        .bytesOffset = 0x0102030405060708,
        .bytesLen = 3,
        .flags = 0x822,
        .staticBias = -std::numeric_limits<float>::infinity(),
        .displayWidth = 65535,
        .tokenType = 0x0208,
        .firstByte = ACPF::noFirstByte,
        .trieTerminal = ACPF::noTrieTerminal,
    };
    const Bytes bytes = encoded(record);
    EXPECT_EQ(hexEncoded(bytes), "0807060504030201"
                                 "03000000"
                                 "22080000"
                                 "000080ff"
                                 "ffff"
                                 "0802"
                                 "0001"
                                 "ffff"
                                 "00000000");

    Bytes shifted(5 + bytes.size(), 0xEE);
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + 5);
    EXPECT_EQ(TokenProfileRecordRaw::load(shifted, 5), record);
    EXPECT_THROW(TokenProfileRecordRaw::load(shifted, 6), std::out_of_range);
    EXPECT_THROW(TokenProfileRecordRaw::load(shifted, SIZE_MAX), std::out_of_range);
}

TEST(ACPFFormat, TrieNodeKeepsItsReservedFieldAndEdgeZeroesItsReservedBytes)
{
    const TrieNodeRaw node{.terminalTokenID = -1, .firstEdgeIndex = 2, .byteEdgeCount = 256, .reserved = 0};
    EXPECT_EQ(hexEncoded(encoded(node)), "ffffffff"
                                         "02000000"
                                         "0001"
                                         "0000");
    EXPECT_EQ(TrieNodeRaw::load(encoded(node), 0), node);
    const TrieNodeRaw oddNode{.terminalTokenID = 5, .reserved = 0xBEEF};
    EXPECT_EQ(hexEncoded(encoded(oddNode)), "05000000"
                                            "00000000"
                                            "0000"
                                            "efbe");

    TrieEdge edge(0x62, 3);
    EXPECT_EQ(edge.reserved0 | edge.reserved1 | edge.reserved2, 0);
    edge.reserved1 = 9;
    EXPECT_EQ(hexEncoded(encoded(edge)), "62000000"
                                         "03000000");
    EXPECT_EQ(TrieEdge::load(encoded(edge), 0), TrieEdge(0x62, 3));

    const Bytes withReserved{0x62, 1, 2, 3, 3, 0, 0, 0};
    const TrieEdge loaded = TrieEdge::load(withReserved, 0);
    EXPECT_EQ(loaded.reserved2, 3);
    EXPECT_THROW(TrieEdge::load(withReserved, 1), std::out_of_range);
    EXPECT_THROW(TrieNodeRaw::load(withReserved, 0), std::out_of_range);
}

TEST(ACPFFormat, SectionEntryRoundTrips)
{
    const ACPFSectionRaw section{.offset = 1472, .length = 28, .itemSize = 0, .itemCount = 6};
    const Bytes bytes = encoded(section);
    EXPECT_EQ(bytes.size(), ACPF::sectionEntrySize);
    EXPECT_EQ(ACPFSectionRaw::load(bytes, 0), section);
    EXPECT_THROW(ACPFSectionRaw::load(bytes, 1), std::out_of_range);
}

TEST(ACPFOpenError, MessagesNameTheValuesFound)
{
    using E = ACPFOpenError;
    const ACPFTokenizerDigestValue a{.lo = 1, .hi = 0x48d73dc42d195740};
    const ACPFTokenizerDigestValue b{.lo = 1, .hi = 0xff};
    const std::pair<E::Case, std::string> cases[] = {
        {E::badMagic{{1, 2, 3, 4}}, "ACPF: bad magic bytes [1, 2, 3, 4]; expected [65, 67, 80, 70]"},
        {E::endianMismatch{0x0201}, "ACPF: endian sentinel 201 != 0x0102"},
        {E::endianMismatch{0}, "ACPF: endian sentinel 0 != 0x0102"},
        {E::unsupportedVersion{2, 1}, "ACPF: schema version 2 not supported (this build understands 1)"},
        {E::sectionCountMismatch{6, 7}, "ACPF: section count 6 != expected 7"},
        {E::sectionMisaligned{SectionKind::prefixTrie, 260, 64},
         "ACPF: section prefixTrie offset 260 is not aligned to 64 bytes"},
        {E::sectionOutOfBounds{SectionKind::validation, 1536, 30, 1550},
         "ACPF: section validation offset+length 1536+30 exceeds file size 1550"},
        {E::headerSizeMismatch{256, 320}, "ACPF: header_size 256 != computed 320"},
        {E::modelFamilyMismatch{"qwen-v151936", "gemma-v262144"},
         "ACPF: model_family 'gemma-v262144' != expected 'qwen-v151936'"},
        {E::vocabSizeMismatch{100, 99}, "ACPF: vocab_size 99 != expected 100"},
        {E::tokenizerDigestMismatch{a, b}, "ACPF: tokenizer digest 00000000000000ff != expected 48d73dc42d195740"},
        {E::malformedSectionPayload{SectionKind::biasTables, "mode count 5 != 6"},
         "ACPF: section biasTables payload is malformed: mode count 5 != 6"},
    };
    for (const auto& [errorCase, message] : cases) {
        const E error(errorCase);
        EXPECT_EQ(error.message(), message);
        EXPECT_STREQ(error.what(), message.c_str());
        EXPECT_EQ(error, E(errorCase));
    }
    EXPECT_NE(E(E::vocabSizeMismatch{100, 99}), E(E::vocabSizeMismatch{99, 100}));
    EXPECT_NE(E(E::sectionCountMismatch{6, 7}), E(E::vocabSizeMismatch{6, 7}));
}

}  // namespace
}  // namespace quillora
