// Random small vocabularies through the writer, each file checked against every rule of the
// format by a parser written here from the layout alone, sharing no code with the writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>

#include "profile/ACPFWriter.h"
#include "profile/BiasMode.h"
#include "profile/BiasPolicy.h"

namespace quillora {
namespace {

using foundation::Bytes;
using Flags = TokenProfileFlags;

constexpr uint64_t roundUp64(uint64_t value) { return (value + 63) / 64 * 64; }

// Little-endian reads that fail the test instead of reading past the image.
struct Image {
    const Bytes& bytes;

    uint64_t unsignedAt(uint64_t offset, int size) const
    {
        if (offset + static_cast<uint64_t>(size) > bytes.size()) {
            throw std::runtime_error("read of " + std::to_string(size) + " bytes at " + std::to_string(offset) +
                                     " past the end of " + std::to_string(bytes.size()));
        }
        uint64_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = (value << 8) | bytes[offset + static_cast<uint64_t>(i)];
        }
        return value;
    }
    uint16_t u16(uint64_t offset) const { return static_cast<uint16_t>(unsignedAt(offset, 2)); }
    uint32_t u32(uint64_t offset) const { return static_cast<uint32_t>(unsignedAt(offset, 4)); }
    uint64_t u64(uint64_t offset) const { return unsignedAt(offset, 8); }
};

struct Section {
    uint64_t offset, length;
    uint32_t itemSize, itemCount;
};

// A cursor over one section that checks every read stays inside it.
struct SectionCursor {
    const Image& image;
    Section section;
    uint64_t position = 0;

    uint32_t u32()
    {
        if (position + 4 > section.length) {
            throw std::runtime_error("read past the end of a section");
        }
        const uint32_t value = image.u32(section.offset + position);
        position += 4;
        return value;
    }
};

void checkProfile(const Bytes& bytes, const ACPFProfileInput& input)
{
    const Image image{bytes};
    const size_t vocabSize = static_cast<size_t>(input.vocabSize);
    const auto& family = input.modelFamily;

    // Header.
    ASSERT_GE(bytes.size(), 216u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ACPF");
    EXPECT_EQ(image.u16(4), 1);
    EXPECT_EQ(bytes[6], 0x02);
    EXPECT_EQ(bytes[7], 0x01);
    const uint32_t headerSize = image.u32(8);
    EXPECT_EQ(headerSize, roundUp64(216 + family.size()));
    EXPECT_EQ(image.u32(12), vocabSize);
    EXPECT_EQ(image.u64(16), input.tokenizerDigest.lo);
    EXPECT_EQ(image.u64(24), input.tokenizerDigest.hi);
    EXPECT_EQ(image.u32(32), family.size());
    EXPECT_EQ(image.u32(36), input.headerFlags);
    const double seconds = input.buildTimestamp.timeIntervalSince1970();
    EXPECT_EQ(static_cast<int64_t>(image.u64(40)), std::llround(seconds));
    EXPECT_EQ(std::string(bytes.begin() + 216, bytes.begin() + 216 + static_cast<long>(family.size())), family);

    // Section table and placement.
    std::array<Section, 7> sections{};
    std::vector<bool> covered(bytes.size(), false);
    std::fill(covered.begin(), covered.begin() + 216 + static_cast<long>(family.size()), true);
    uint64_t expectedOffset = headerSize;
    for (size_t k = 0; k < 7; ++k) {
        const uint64_t entry = 48 + 24 * k;
        sections[k] = {image.u64(entry), image.u64(entry + 8), image.u32(entry + 16), image.u32(entry + 20)};
        EXPECT_EQ(sections[k].offset % 64, 0u) << k;
        EXPECT_EQ(sections[k].offset, expectedOffset) << k;
        expectedOffset = roundUp64(sections[k].offset + sections[k].length);
        ASSERT_LE(sections[k].offset + sections[k].length, bytes.size()) << k;
        std::fill(covered.begin() + static_cast<long>(sections[k].offset),
                  covered.begin() + static_cast<long>(sections[k].offset + sections[k].length), true);
        EXPECT_EQ(sections[k].itemSize, k == 0 ? 32u : k == 1 ? 1u : 0u) << k;
    }
    EXPECT_EQ(bytes.size(), expectedOffset);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (!covered[i] && bytes[i] != 0) {
            ADD_FAILURE() << "padding byte " << i << " is " << int{bytes[i]};
            break;
        }
    }

    // What each id should hold: its entry, the blob offset it gets from the input order, and
    // the last trie token of each byte string.
    std::vector<const ACPFTokenEntry*> entryOf(vocabSize, nullptr);
    std::vector<uint64_t> expectedBytesOffset(vocabSize, 0);
    std::map<Bytes, int32_t> terminalOf;
    uint64_t blobLength = 0;
    for (const ACPFTokenEntry& entry : input.entries) {
        const auto id = static_cast<size_t>(entry.tokenID);
        entryOf[id] = &entry;
        expectedBytesOffset[id] = blobLength;
        blobLength += entry.bytes.size();
        if (!entry.bytes.empty() && !entry.flags.contains(Flags::excluded)) {
            terminalOf[entry.bytes] = entry.tokenID;
        }
    }

    // Token table and bytes.
    const Section& table = sections[0];
    const Section& blob = sections[1];
    EXPECT_EQ(table.length, 32 * vocabSize);
    EXPECT_EQ(table.itemCount, vocabSize);
    EXPECT_EQ(blob.length, blobLength);
    EXPECT_EQ(blob.itemCount, blobLength);
    std::vector<uint16_t> trieTerminals(vocabSize);
    for (size_t id = 0; id < vocabSize; ++id) {
        const ACPFTokenEntry& entry = *entryOf[id];
        const uint64_t record = table.offset + 32 * id;
        const uint64_t bytesOffset = image.u64(record);
        const uint32_t bytesLen = image.u32(record + 8);
        EXPECT_EQ(bytesOffset, expectedBytesOffset[id]) << id;
        ASSERT_EQ(bytesLen, entry.bytes.size()) << id;
        ASSERT_LE(bytesOffset + bytesLen, blob.length) << id;
        EXPECT_TRUE(std::equal(entry.bytes.begin(), entry.bytes.end(),
                               bytes.begin() + static_cast<long>(blob.offset + bytesOffset)))
            << id;
        EXPECT_EQ(image.u32(record + 12), entry.flags.rawValue) << id;
        EXPECT_EQ(image.u32(record + 16), std::bit_cast<uint32_t>(entry.staticBias)) << id;
        EXPECT_EQ(image.u16(record + 20), std::min<int64_t>(entry.displayWidth, 65535)) << id;
        EXPECT_EQ(image.u16(record + 22), entry.tokenType) << id;
        EXPECT_EQ(image.u16(record + 24), entry.bytes.empty() ? 256 : entry.bytes[0]) << id;
        trieTerminals[id] = image.u16(record + 26);
        EXPECT_EQ(image.u32(record + 28), 0u) << id;
    }

    // Trie: breadth-first numbering, edges grouped by node and sorted, terminals.
    const Section& trie = sections[2];
    const uint32_t nodeCount = image.u32(trie.offset);
    const uint32_t edgeCount = image.u32(trie.offset + 4);
    ASSERT_GE(nodeCount, 1u);
    EXPECT_EQ(edgeCount, nodeCount - 1);
    EXPECT_EQ(trie.itemCount, nodeCount);
    ASSERT_EQ(trie.length, 8 + 12 * uint64_t{nodeCount} + 8 * uint64_t{edgeCount});
    const uint64_t nodes = trie.offset + 8;
    const uint64_t edges = nodes + 12 * uint64_t{nodeCount};
    std::vector<Bytes> path(nodeCount);
    std::map<Bytes, uint32_t> nodeOfPath;
    uint32_t nextEdge = 0;
    for (uint32_t n = 0; n < nodeCount; ++n) {
        const uint64_t node = nodes + 12 * uint64_t{n};
        const auto terminal = static_cast<int32_t>(image.u32(node));
        const uint32_t firstEdge = image.u32(node + 4);
        const uint16_t edgeCountOfNode = image.u16(node + 8);
        EXPECT_EQ(image.u16(node + 10), 0) << "node " << n;
        EXPECT_EQ(firstEdge, nextEdge) << "node " << n;
        const auto expectedTerminal = terminalOf.find(path[n]);
        EXPECT_EQ(terminal, n != 0 && expectedTerminal != terminalOf.end() ? expectedTerminal->second : -1) << n;
        if (n != 0 && edgeCountOfNode == 0) {
            EXPECT_NE(terminal, -1) << "leaf " << n << " ends no token";
        }
        int previousByte = -1;
        for (uint32_t e = firstEdge; e < firstEdge + edgeCountOfNode; ++e) {
            const uint64_t edge = edges + 8 * uint64_t{e};
            ASSERT_LT(e, edgeCount);
            const uint8_t byte = bytes[edge];
            EXPECT_EQ(image.unsignedAt(edge + 1, 3), 0u) << "edge " << e;
            EXPECT_GT(int{byte}, previousByte) << "edge " << e;
            previousByte = byte;
            const uint32_t child = image.u32(edge + 4);
            ASSERT_EQ(child, e + 1) << "edge " << e;  // breadth-first, one edge per node
            path[child] = path[n];
            path[child].push_back(byte);
        }
        nodeOfPath[path[n]] = n;
        nextEdge = firstEdge + edgeCountOfNode;
    }
    EXPECT_EQ(nextEdge, edgeCount);
    for (size_t id = 0; id < vocabSize; ++id) {
        const ACPFTokenEntry& entry = *entryOf[id];
        uint16_t expected = 65535;
        const auto terminal = terminalOf.find(entry.bytes);
        if (terminal != terminalOf.end() && terminal->second == entry.tokenID) {
            const auto node = nodeOfPath.find(entry.bytes);
            ASSERT_NE(node, nodeOfPath.end()) << "token " << id << " is not in the trie";
            expected = node->second < 65535 ? static_cast<uint16_t>(node->second) : 65535;
        }
        EXPECT_EQ(trieTerminals[id], expected) << id;
    }

    // Prefix buckets.
    std::array<std::vector<uint32_t>, 256> buckets;
    for (size_t id = 0; id < vocabSize; ++id) {
        if (!entryOf[id]->bytes.empty() && !entryOf[id]->flags.contains(Flags::excluded)) {
            buckets[entryOf[id]->bytes[0]].push_back(static_cast<uint32_t>(id));
        }
    }
    SectionCursor bucketCursor{image, sections[3]};
    std::array<uint32_t, 257> starts{};
    for (uint32_t& start : starts) {
        start = bucketCursor.u32();
    }
    EXPECT_EQ(starts[0], 0u);
    EXPECT_EQ(sections[3].itemCount, starts[256]);
    EXPECT_EQ(sections[3].length, 1028 + 4 * uint64_t{starts[256]});
    for (size_t b = 0; b < 256; ++b) {
        ASSERT_LE(starts[b], starts[b + 1]);
        std::vector<uint32_t> ids;
        for (uint32_t i = starts[b]; i < starts[b + 1]; ++i) {
            ids.push_back(bucketCursor.u32());
        }
        EXPECT_EQ(ids, buckets[b]) << "bucket " << b;
    }

    // Special lists: every flagged id, ascending.
    const std::array<Flags, 7> listFlags{Flags::excluded,    Flags::stop,  Flags::newline,   Flags::whitespace,
                                         Flags::sentenceEnd, Flags::emoji, Flags::chatMarker};
    SectionCursor lists{image, sections[4]};
    EXPECT_EQ(lists.u32(), 7u);
    EXPECT_EQ(sections[4].itemCount, 7u);
    for (const Flags flag : listFlags) {
        std::vector<uint32_t> expected;
        for (size_t id = 0; id < vocabSize; ++id) {
            if (entryOf[id]->flags.contains(flag)) {
                expected.push_back(static_cast<uint32_t>(id));
            }
        }
        std::vector<uint32_t> found(lists.u32());
        for (uint32_t& id : found) {
            id = lists.u32();
        }
        EXPECT_EQ(found, expected) << "list of flag " << flag.rawValue;
    }
    EXPECT_EQ(lists.position, sections[4].length);

    // Bias tables: exactly the non-zero mode biases, ascending by id.
    SectionCursor tables{image, sections[5]};
    EXPECT_EQ(tables.u32(), 6u);
    EXPECT_EQ(sections[5].itemCount, 6u);
    for (BiasMode mode : allBiasModes) {
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        for (size_t id = 0; id < vocabSize; ++id) {
            const float bias = BiasPolicy::modeBias(entryOf[id]->flags, mode, entryOf[id]->bytes);
            if (bias != 0) {
                expected.emplace_back(static_cast<uint32_t>(id), std::bit_cast<uint32_t>(bias));
            }
        }
        std::vector<std::pair<uint32_t, uint32_t>> found(tables.u32());
        for (auto& [id, bits] : found) {
            id = tables.u32();
            bits = tables.u32();
        }
        EXPECT_EQ(found, expected) << caseName(mode);
    }
    EXPECT_EQ(tables.position, sections[5].length);

    // Validation strings.
    SectionCursor validation{image, sections[6]};
    EXPECT_EQ(sections[6].itemCount, 1u);
    for (const std::string* text : {&input.ggufMetadataDigest, &input.generatorVersion, &input.builderHost}) {
        const uint32_t length = validation.u32();
        ASSERT_EQ(length, text->size());
        const auto start = bytes.begin() + static_cast<long>(sections[6].offset + validation.position);
        EXPECT_EQ(std::string(start, start + length), *text);
        validation.position += length;
    }
    EXPECT_EQ(validation.position, sections[6].length);
}

std::string randomText(std::mt19937& random, size_t maximumLength)
{
    std::string text(std::uniform_int_distribution<size_t>(0, maximumLength)(random), ' ');
    for (char& c : text) {
        c = static_cast<char>(std::uniform_int_distribution<int>('a', 'z')(random));
    }
    return text;
}

ACPFProfileInput randomInput(std::mt19937& random)
{
    // Few distinct bytes, so that prefixes, duplicates and whitespace runs are common.
    const uint8_t alphabet[] = {'a', 'b', ' ', '\n', 0xC4, 0xA0, 0xFF};
    const float staticBiases[] = {0.0f, 0.2f, -1.0f, -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()};
    auto below = [&random](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random); };

    ACPFProfileInput input;
    input.vocabSize = static_cast<int64_t>(below(49));
    for (int32_t id = 0; id < input.vocabSize; ++id) {
        ACPFTokenEntry entry{.tokenID = id};
        entry.bytes.resize(below(7));
        for (uint8_t& byte : entry.bytes) {
            byte = alphabet[below(std::size(alphabet))];
        }
        for (uint32_t bit = 0; bit < 12; ++bit) {
            if (below(6) == 0) {
                entry.flags.insert(Flags(1u << bit));
            }
        }
        entry.staticBias = staticBiases[below(std::size(staticBiases))];
        entry.displayWidth = below(4) == 0 ? 65535 + static_cast<int64_t>(below(10)) : static_cast<int64_t>(below(40));
        entry.tokenType = static_cast<uint16_t>(below(0x10000));
        input.entries.push_back(std::move(entry));
    }
    std::shuffle(input.entries.begin(), input.entries.end(), random);
    input.modelFamily = randomText(random, 130);
    input.tokenizerDigest = {.lo = random(), .hi = uint64_t{random()} << 32 | random()};
    input.ggufMetadataDigest = randomText(random, 70);
    input.generatorVersion = randomText(random, 20);
    input.builderHost = randomText(random, 20);
    input.buildTimestamp = foundation::WallTime::fromTimeIntervalSince1970(
        static_cast<double>(static_cast<int64_t>(below(4'000'000'000'000)) - 2'000'000'000'000) / 1000.0);
    input.headerFlags = static_cast<uint32_t>(random());
    return input;
}

TEST(ACPFWriterProperty, RandomVocabulariesKeepEveryRuleOfTheFormat)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const ACPFProfileInput input = randomInput(random);
        const Bytes image = ACPFWriter::encode(input);
        checkProfile(image, input);
        EXPECT_EQ(ACPFWriter::encode(input), image);
        if (HasFailure()) {
            break;
        }
    }
}

// 41 bytes to three levels give 1 + 41 + 41^2 + 41^3 nodes; the deepest of them lie beyond
// the 16-bit trieTerminal field.
TEST(ACPFWriterProperty, TerminalsBeyondTheRecordFieldAreNotNamed)
{
    ACPFProfileInput input{.modelFamily = "big", .generatorVersion = "quillora-acpf-1.0", .builderHost = "h"};
    for (uint8_t a = 0; a < 41; ++a) {
        for (uint8_t b = 0; b < 41; ++b) {
            for (uint8_t c = 0; c < 41; ++c) {
                const auto id = static_cast<int32_t>(input.entries.size());
                input.entries.push_back({.tokenID = id,
                                         .bytes = {static_cast<uint8_t>('A' + a), static_cast<uint8_t>('A' + b),
                                                   static_cast<uint8_t>('A' + c)}});
            }
        }
    }
    input.vocabSize = static_cast<int64_t>(input.entries.size());
    const Bytes image = ACPFWriter::encode(input);
    checkProfile(image, input);

    const Image view{image};
    const uint64_t table = view.u64(48);
    const uint64_t trie = view.u64(48 + 24 * 2);
    EXPECT_EQ(view.u32(trie), 1u + 41 + 41 * 41 + 41 * 41 * 41);
    EXPECT_EQ(view.u16(table + 26), 1u + 41 + 41 * 41);  // first token: "AAA"
    EXPECT_EQ(view.u16(table + 32 * (65535 - 1723) + 26), 65535);  // node 65535
    EXPECT_EQ(view.u16(table + 32 * (65534 - 1723) + 26), 65534);  // node 65534
}

}  // namespace
}  // namespace quillora
