#include "profile/ACPFWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "foundation/HugePages.h"
#include "profile/ACPF.h"
#include "profile/ACPFHeaderRaw.h"
#include "profile/BiasMode.h"
#include "profile/BiasPolicy.h"
#include "profile/LittleEndian.h"
#include "profile/SectionKind.h"
#include "profile/SpecialList.h"
#include "profile/TokenProfileRecordRaw.h"
#include "profile/TrieEdge.h"
#include "profile/TrieNodeRaw.h"
#include "profile/TrieOrder.h"

namespace quillora::ACPFWriter {
namespace {

using foundation::adviseHugePages;
using foundation::Bytes;

[[noreturn]] void rejectBeyondFormat(const std::string& what) { throw std::invalid_argument("ACPFWriter: " + what); }

uint32_t checkedUInt32(uint64_t value, const char* what)
{
    if (value > UINT32_MAX) {
        rejectBeyondFormat(std::string(what) + " " + std::to_string(value) + " exceeds max 4294967295");
    }
    return static_cast<uint32_t>(value);
}

// Every id from 0 to vocabSize - 1 exactly once, no token too long for its record.
void validateEntries(const ACPFProfileInput& input)
{
    if (static_cast<int64_t>(input.entries.size()) != input.vocabSize) {
        throw ACPFWriteError(ACPFWriteError::wrongRecordCount{.expected = input.vocabSize,
                                                              .actual = static_cast<int64_t>(input.entries.size())});
    }
    std::vector<bool> seen(input.entries.size(), false);
    for (const ACPFTokenEntry& entry : input.entries) {
        if (entry.tokenID < 0 || entry.tokenID >= input.vocabSize || seen[static_cast<size_t>(entry.tokenID)]) {
            throw ACPFWriteError(
                ACPFWriteError::recordOutOfRange{.tokenID = entry.tokenID, .vocabSize = input.vocabSize});
        }
        if (entry.bytes.size() > static_cast<uint64_t>(maxTokenBytesLength)) {
            throw ACPFWriteError(ACPFWriteError::tokenBytesTooLong{
                .tokenID = entry.tokenID,
                .length = static_cast<int64_t>(entry.bytes.size()),
                .max = maxTokenBytesLength,
            });
        }
        if (entry.displayWidth < 0) {
            rejectBeyondFormat("token " + std::to_string(entry.tokenID) + " display width " +
                               std::to_string(entry.displayWidth) + " is negative");
        }
        seen[static_cast<size_t>(entry.tokenID)] = true;
    }
}

bool isInTrie(const ACPFTokenEntry& entry)
{
    return !entry.flags.contains(TokenProfileFlags::excluded) && !entry.bytes.empty();
}

// The trie tokens sorted by their bytes (stably, so equal tokens keep their input order), with
// their bytes laid side by side: the trie is read off this order, level by level, instead of
// chasing every token's own allocation.
struct SortedTrieTokens {
    struct Token {
        uint32_t offset;  // in bytes
        uint32_t length;
        int32_t tokenID;
    };
    std::vector<Token> tokens;
    Bytes bytes;
    // Every distinct non-empty prefix of a trie token is a node, and so is the root.
    uint64_t nodeCount = 1;

    uint8_t byteAt(size_t index, size_t depth) const { return bytes[tokens[index].offset + depth]; }
    std::span<const uint8_t> bytesOf(size_t index) const
    {
        return std::span(bytes).subspan(tokens[index].offset, tokens[index].length);
    }
};

// The token count and the byte count, and so every index below, fit 32 bits: the token bytes'
// total is checked before the trie tokens are sorted.
SortedTrieTokens sortTrieTokens(const std::vector<ACPFTokenEntry>& entries)
{
    struct Keyed {
        uint64_t key;
        const ACPFTokenEntry* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    adviseHugePages(keyed);
    for (const ACPFTokenEntry& entry : entries) {
        if (isInTrie(entry)) {
            keyed.push_back({trieOrderKey(entry.bytes), &entry});
        }
    }
    // Equal bytes keep their input order, which is the order of the entries' addresses: an
    // in-place sort then gives the stable order without a merge buffer.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) {
            return a.key < b.key;
        }
        const auto order = a.entry->bytes <=> b.entry->bytes;
        return order != 0 ? order < 0 : a.entry < b.entry;
    });
    SortedTrieTokens sorted;
    sorted.tokens.reserve(keyed.size());
    adviseHugePages(sorted.tokens);
    size_t byteCount = 0;
    for (const Keyed& each : keyed) {
        sorted.tokens.push_back(
            {static_cast<uint32_t>(byteCount), static_cast<uint32_t>(each.entry->bytes.size()), each.entry->tokenID});
        byteCount += each.entry->bytes.size();
    }
    sorted.bytes.reserve(byteCount);
    for (const Keyed& each : keyed) {
        sorted.bytes.insert(sorted.bytes.end(), each.entry->bytes.begin(), each.entry->bytes.end());
    }
    // In sorted order a token adds the prefixes longer than the one it shares with the token
    // before it.
    for (size_t index = 0; index < sorted.tokens.size(); ++index) {
        const std::span<const uint8_t> bytes = sorted.bytesOf(index);
        size_t shared = 0;
        if (index > 0) {
            const std::span<const uint8_t> previous = sorted.bytesOf(index - 1);
            shared = static_cast<size_t>(std::ranges::mismatch(previous, bytes).in2 - bytes.begin());
        }
        sorted.nodeCount += bytes.size() - shared;
    }
    return sorted;
}

uint64_t trieLength(uint64_t nodeCount)
{
    return 8 + ACPF::trieNodeSize * nodeCount + ACPF::trieEdgeSize * (nodeCount - 1);
}

// Writes the trie into its section of the image, and into the records of the token table the
// node of each terminal token while the node index fits the record's 16-bit field.
//
// A trie token's bytes are a path from the root; the last token in input order whose bytes end
// at a node is that node's terminal. Nodes are numbered breadth-first, the children of a node
// consecutively in ascending byte order, and each node's edges are stored together in node
// order. The tokens below a node form one run of the sorted order, in which the tokens that end
// at the node come first and the rest fall into one run per next byte, in ascending order.
//
// The breadth-first queue lives in the node slots of the section: from the time a node is
// numbered until it is written, its slot holds its run. Nodes are written in queue order and
// their children are numbered after them, so no slot is written before its run is read.
void writeTrie(const SortedTrieTokens& sorted, std::span<uint8_t> trie, std::span<uint8_t> records)
{
    const auto nodeCount = static_cast<uint32_t>(sorted.nodeCount);
    storeLittleEndian(trie, 0, nodeCount);
    storeLittleEndian(trie, 4, nodeCount - 1);
    const std::span<uint8_t> nodes = trie.subspan(8, ACPF::trieNodeSize * size_t{nodeCount});
    const std::span<uint8_t> edges = trie.subspan(8 + nodes.size(), ACPF::trieEdgeSize * (size_t{nodeCount} - 1));
    struct Run {
        uint32_t begin;
        uint32_t end;
        uint32_t depth;
    };
    static_assert(sizeof(Run) == TrieNodeRaw::encodedSize);
    const auto slot = [&nodes](uint32_t index) {
        return nodes.subspan(size_t{index} * TrieNodeRaw::encodedSize).first<TrieNodeRaw::encodedSize>();
    };
    uint32_t numbered = 0;
    const auto enqueue = [&](Run run) {
        if (numbered == nodeCount) {
            throw std::logic_error("ACPFWriter: the trie has more nodes than its tokens' prefixes");
        }
        std::memcpy(slot(numbered++).data(), &run, sizeof run);
    };
    enqueue({0, static_cast<uint32_t>(sorted.tokens.size()), 0});
    uint32_t edgeCount = 0;
    for (uint32_t index = 0; index < nodeCount; ++index) {
        if (index == numbered) {
            throw std::logic_error("ACPFWriter: the trie has fewer nodes than its tokens' prefixes");
        }
        Run run{};
        std::memcpy(&run, slot(index).data(), sizeof run);
        uint32_t next = run.begin;
        while (next < run.end && sorted.tokens[next].length == run.depth) {
            ++next;  // the tokens that end here
        }
        const int32_t terminal = next > run.begin ? sorted.tokens[next - 1].tokenID : -1;
        if (terminal >= 0 && index < ACPF::noTrieTerminal) {
            storeLittleEndian(
                records, ACPF::recordSize * static_cast<size_t>(terminal) + TokenProfileRecordRaw::trieTerminalOffset,
                static_cast<uint16_t>(index));
        }
        const uint32_t firstEdge = edgeCount;
        while (next < run.end) {
            const uint8_t byte = sorted.byteAt(next, run.depth);
            uint32_t groupEnd = next + 1;
            while (groupEnd < run.end && sorted.byteAt(groupEnd, run.depth) == byte) {
                ++groupEnd;
            }
            TrieEdge(byte, numbered)
                .store(edges.subspan(size_t{edgeCount++} * TrieEdge::encodedSize).first<TrieEdge::encodedSize>());
            enqueue({next, groupEnd, run.depth + 1});
            next = groupEnd;
        }
        TrieNodeRaw{
            .terminalTokenID = terminal,
            .firstEdgeIndex = firstEdge,
            .byteEdgeCount = static_cast<uint16_t>(edgeCount - firstEdge),
        }
            .store(slot(index));
    }
}

void appendIDs(Bytes& payload, const std::vector<uint32_t>& ids)
{
    for (uint32_t id : ids) {
        appendLittleEndian(payload, id);
    }
}

// The ids of the trie tokens grouped by first byte: 257 running starts, then the ids.
Bytes encodePrefixBuckets(const std::vector<ACPFTokenEntry>& entries, uint32_t& totalIDs)
{
    std::array<std::vector<uint32_t>, 256> buckets;
    for (const ACPFTokenEntry& entry : entries) {
        if (isInTrie(entry)) {
            buckets[entry.bytes.front()].push_back(static_cast<uint32_t>(entry.tokenID));
        }
    }
    Bytes payload;
    uint32_t start = 0;
    for (auto& bucket : buckets) {
        std::sort(bucket.begin(), bucket.end());
        appendLittleEndian(payload, start);
        start += static_cast<uint32_t>(bucket.size());
    }
    appendLittleEndian(payload, start);
    for (const auto& bucket : buckets) {
        appendIDs(payload, bucket);
    }
    totalIDs = start;
    return payload;
}

Bytes encodeSpecialLists(const std::vector<ACPFTokenEntry>& entries)
{
    std::array<std::vector<uint32_t>, allSpecialLists.size()> lists;
    for (const ACPFTokenEntry& entry : entries) {
        for (SpecialList list : allSpecialLists) {
            if (entry.flags.contains(flag(list))) {
                lists[static_cast<size_t>(list)].push_back(static_cast<uint32_t>(entry.tokenID));
            }
        }
    }
    Bytes payload;
    appendLittleEndian(payload, static_cast<uint32_t>(lists.size()));
    for (auto& list : lists) {
        std::sort(list.begin(), list.end());
        appendLittleEndian(payload, static_cast<uint32_t>(list.size()));
        appendIDs(payload, list);
    }
    return payload;
}

Bytes encodeBiasTables(const std::vector<ACPFTokenEntry>& entries)
{
    std::array<std::vector<std::pair<uint32_t, float>>, allBiasModes.size()> tables;
    for (const ACPFTokenEntry& entry : entries) {
        for (BiasMode mode : allBiasModes) {
            const float bias = BiasPolicy::modeBias(entry.flags, mode, entry.bytes);
            if (bias != 0) {
                tables[static_cast<size_t>(mode)].emplace_back(static_cast<uint32_t>(entry.tokenID), bias);
            }
        }
    }
    Bytes payload;
    appendLittleEndian(payload, static_cast<uint32_t>(tables.size()));
    for (auto& table : tables) {
        std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        appendLittleEndian(payload, static_cast<uint32_t>(table.size()));
        for (const auto& [id, bias] : table) {
            appendLittleEndian(payload, id);
            appendLittleEndian(payload, bias);
        }
    }
    return payload;
}

Bytes encodeValidation(const ACPFProfileInput& input)
{
    Bytes payload;
    for (const std::string* text : {&input.ggufMetadataDigest, &input.generatorVersion, &input.builderHost}) {
        appendLittleEndian(payload, checkedUInt32(text->size(), "validation string length"));
        payload.insert(payload.end(), text->begin(), text->end());
    }
    return payload;
}

// Seconds since 1970 rounded to the nearest whole second, halves away from zero.
int64_t roundedSeconds(foundation::WallTime time) { return std::llround(time.timeIntervalSince1970()); }

}  // namespace

Bytes encode(const ACPFProfileInput& input)
{
    validateEntries(input);
    const auto vocabSize = static_cast<size_t>(input.vocabSize);
    uint64_t blobLength = 0;
    for (const ACPFTokenEntry& entry : input.entries) {
        blobLength += entry.bytes.size();
    }
    checkedUInt32(blobLength, "total token bytes");
    const SortedTrieTokens trieTokens = sortTrieTokens(input.entries);
    const uint32_t trieNodeCount = checkedUInt32(trieTokens.nodeCount, "trie node count");

    uint32_t bucketIDs = 0;
    const std::array<Bytes, 4> smallPayloads{
        encodePrefixBuckets(input.entries, bucketIDs),
        encodeSpecialLists(input.entries),
        encodeBiasTables(input.entries),
        encodeValidation(input),
    };

    const std::string& family = input.modelFamily;
    if (static_cast<int64_t>(family.size()) > maxModelFamilyLength) {
        throw ACPFWriteError(ACPFWriteError::familyStringTooLong{.length = static_cast<int64_t>(family.size()),
                                                                 .max = maxModelFamilyLength});
    }

    const std::array<uint64_t, ACPF::sectionCount> lengths{
        ACPF::recordSize * vocabSize, blobLength,
        trieLength(trieNodeCount),    smallPayloads[0].size(),
        smallPayloads[1].size(),      smallPayloads[2].size(),
        smallPayloads[3].size(),
    };
    const ACPF::Placement placement = ACPF::placeSections(family.size(), lengths);

    const std::array<uint32_t, ACPF::sectionCount> itemSizes{ACPF::recordSize, 1, 0, 0, 0, 0, 0};
    const std::array<uint32_t, ACPF::sectionCount> itemCounts{
        static_cast<uint32_t>(vocabSize),
        static_cast<uint32_t>(blobLength),
        trieNodeCount,
        bucketIDs,
        static_cast<uint32_t>(allSpecialLists.size()),
        static_cast<uint32_t>(allBiasModes.size()),
        1,
    };
    ACPFHeaderRaw header{
        .magic = ACPF::magic,
        .version = ACPF::schemaVersion,
        .endian = ACPF::endianSentinel,
        .headerSize = static_cast<uint32_t>(placement.headerSize),
        .vocabSize = static_cast<uint32_t>(vocabSize),
        .tokenizerHashLo = input.tokenizerDigest.lo,
        .tokenizerHashHi = input.tokenizerDigest.hi,
        .modelFamilyLen = static_cast<uint32_t>(family.size()),
        .flags = input.headerFlags,
        .buildTimestamp = roundedSeconds(input.buildTimestamp),
    };
    for (size_t i = 0; i < ACPF::sectionCount; ++i) {
        header.sections[i] = {
            .offset = placement.offsets[i],
            .length = lengths[i],
            .itemSize = itemSizes[i],
            .itemCount = itemCounts[i],
        };
    }

    // Every section is encoded straight into the image, whose zeros are the padding between
    // them: a profile is megabytes, and each extra copy of a section costs fresh pages.
    Bytes image;
    image.reserve(placement.fileSize);
    adviseHugePages(image);
    header.encode(image);
    image.insert(image.end(), family.begin(), family.end());
    image.resize(placement.fileSize);
    const auto section = [&](size_t index) {
        return std::span(image).subspan(placement.offsets[index], lengths[index]);
    };

    // Records by id, token bytes in input order.
    const std::span<uint8_t> records = section(0);
    const std::span<uint8_t> blob = section(1);
    uint64_t bytesOffset = 0;
    for (const ACPFTokenEntry& entry : input.entries) {
        TokenProfileRecordRaw{
            .bytesOffset = bytesOffset,
            .bytesLen = static_cast<uint32_t>(entry.bytes.size()),
            .flags = entry.flags.rawValue,
            .staticBias = entry.staticBias,
            .displayWidth = static_cast<uint16_t>(std::min<int64_t>(entry.displayWidth, UINT16_MAX)),
            .tokenType = entry.tokenType,
            .firstByte = entry.bytes.empty() ? ACPF::noFirstByte : uint16_t{entry.bytes.front()},
            .trieTerminal = ACPF::noTrieTerminal,
        }
            .store(records.subspan(ACPF::recordSize * static_cast<size_t>(entry.tokenID)).first<ACPF::recordSize>());
        std::ranges::copy(entry.bytes, blob.begin() + static_cast<ptrdiff_t>(bytesOffset));
        bytesOffset += entry.bytes.size();
    }
    writeTrie(trieTokens, section(2), records);
    for (size_t index = 0; index < smallPayloads.size(); ++index) {
        std::ranges::copy(smallPayloads[index], section(3 + index).begin());
    }
    return image;
}

void write(const ACPFProfileInput& input, const std::filesystem::path& url)
{
    foundation::files::writeFileAtomically(url, encode(input));
}

}  // namespace quillora::ACPFWriter
