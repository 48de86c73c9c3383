#include "profile/ACPFWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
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

struct FlatTrie {
    std::vector<TrieNodeRaw> nodes;
    std::vector<TrieEdge> edges;
};

// A trie token's bytes become a path from the root; the last token in input order whose
// bytes end at a node is that node's terminal. Nodes are numbered breadth-first, the children
// of a node consecutively in ascending byte order, and each node's edges are stored together
// in node order; the node index is recorded in the record of each terminal token while it
// fits the record's 16-bit field.
//
// The trie is read off the trie tokens sorted by their bytes (stably, so equal tokens keep
// their input order): the tokens below a node form one run of that order, in which the
// tokens that end at the node come first and the rest fall into one run per next byte, in
// ascending order. No node is allocated on its own.
FlatTrie buildTrie(const std::vector<ACPFTokenEntry>& entries, std::vector<TokenProfileRecordRaw>& records)
{
    // Sorted by a key of the first eight bytes (zeros past the end) and, where the keys tie, by
    // all the bytes: keys that differ order the bytes as the bytes do.
    struct Keyed {
        uint64_t key;
        const ACPFTokenEntry* entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    adviseHugePages(keyed);
    for (const ACPFTokenEntry& entry : entries) {
        if (isInTrie(entry)) {
            uint64_t key = 0;
            for (size_t index = 0; index < 8; ++index) {
                key = (key << 8) | (index < entry.bytes.size() ? entry.bytes[index] : 0);
            }
            keyed.push_back({key, &entry});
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
    // The sorted tokens' bytes side by side: each level of the walk below reads them in order
    // instead of chasing every token's own allocation.
    struct Sorted {
        uint32_t offset;
        uint32_t length;
        int32_t tokenID;
    };
    std::vector<Sorted> sorted;
    sorted.reserve(keyed.size());
    adviseHugePages(sorted);
    size_t byteCount = 0;  // every node but the root ends at least one token's byte
    for (const Keyed& each : keyed) {
        sorted.push_back(
            {static_cast<uint32_t>(byteCount), static_cast<uint32_t>(each.entry->bytes.size()), each.entry->tokenID});
        byteCount += each.entry->bytes.size();
    }
    Bytes sortedBytes;
    sortedBytes.reserve(byteCount);
    for (const Keyed& each : keyed) {
        sortedBytes.insert(sortedBytes.end(), each.entry->bytes.begin(), each.entry->bytes.end());
    }
    const auto byteAt = [&](size_t index, size_t depth) { return sortedBytes[sorted[index].offset + depth]; };
    const auto length = [&sorted](size_t index) { return sorted[index].length; };
    // The token count, the byte count and so every index below fit 32 bits (the token bytes'
    // total is checked before the trie is built): the queue holds a node per trie byte.
    struct Run {
        uint32_t begin;
        uint32_t end;
        uint32_t depth;
    };
    std::vector<Run> queue{{0, static_cast<uint32_t>(sorted.size()), 0}};
    queue.reserve(byteCount + 1);
    FlatTrie flat;
    flat.nodes.reserve(byteCount + 1);
    flat.edges.reserve(byteCount);
    adviseHugePages(queue);
    adviseHugePages(flat.nodes);
    adviseHugePages(flat.edges);
    flat.nodes.push_back({.terminalTokenID = -1});
    for (size_t i = 0; i < queue.size(); ++i) {
        const Run run = queue[i];
        size_t next = run.begin;
        while (next < run.end && length(next) == run.depth) {
            ++next;  // the tokens that end here
        }
        flat.nodes[i].firstEdgeIndex = static_cast<uint32_t>(flat.edges.size());
        uint16_t edgeCount = 0;
        while (next < run.end) {
            const uint8_t byte = byteAt(next, run.depth);
            size_t groupEnd = next;
            size_t endingHere = next;
            while (groupEnd < run.end && byteAt(groupEnd, run.depth) == byte) {
                if (length(groupEnd) == run.depth + 1) {
                    endingHere = groupEnd + 1;
                }
                ++groupEnd;
            }
            const uint32_t index = checkedUInt32(queue.size(), "trie node count");
            queue.push_back(
                {static_cast<uint32_t>(next), static_cast<uint32_t>(groupEnd), static_cast<uint32_t>(run.depth + 1)});
            const int32_t terminal = endingHere > next ? sorted[endingHere - 1].tokenID : -1;
            flat.nodes.push_back({.terminalTokenID = terminal});
            if (terminal >= 0 && index < ACPF::noTrieTerminal) {
                records[static_cast<size_t>(terminal)].trieTerminal = static_cast<uint16_t>(index);
            }
            flat.edges.emplace_back(byte, index);
            ++edgeCount;
            next = groupEnd;
        }
        flat.nodes[i].byteEdgeCount = edgeCount;
    }
    return flat;
}

void appendIDs(Bytes& payload, const std::vector<uint32_t>& ids)
{
    for (uint32_t id : ids) {
        appendLittleEndian(payload, id);
    }
}

uint64_t encodedTrieLength(const FlatTrie& trie)
{
    return 8 + ACPF::trieNodeSize * trie.nodes.size() + ACPF::trieEdgeSize * trie.edges.size();
}

void appendTrie(Bytes& image, const FlatTrie& trie)
{
    appendLittleEndian(image, static_cast<uint32_t>(trie.nodes.size()));
    appendLittleEndian(image, static_cast<uint32_t>(trie.edges.size()));
    for (const TrieNodeRaw& node : trie.nodes) {
        node.encode(image);
    }
    for (const TrieEdge& edge : trie.edges) {
        edge.encode(image);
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

    // Records by id; token bytes in input order. The three large sections (records, token
    // bytes, trie) are encoded straight into the image once their lengths are known: a profile
    // is megabytes, and each extra copy of it costs fresh pages.
    std::vector<TokenProfileRecordRaw> records;
    records.reserve(vocabSize);
    adviseHugePages(records);
    records.assign(vocabSize,
                   TokenProfileRecordRaw{.firstByte = ACPF::noFirstByte, .trieTerminal = ACPF::noTrieTerminal});
    uint64_t blobLength = 0;
    for (const ACPFTokenEntry& entry : input.entries) {
        records[static_cast<size_t>(entry.tokenID)] = {
            .bytesOffset = blobLength,
            .bytesLen = static_cast<uint32_t>(entry.bytes.size()),
            .flags = entry.flags.rawValue,
            .staticBias = entry.staticBias,
            .displayWidth = static_cast<uint16_t>(std::min<int64_t>(entry.displayWidth, UINT16_MAX)),
            .tokenType = entry.tokenType,
            .firstByte = entry.bytes.empty() ? ACPF::noFirstByte : uint16_t{entry.bytes.front()},
            .trieTerminal = ACPF::noTrieTerminal,
        };
        blobLength += entry.bytes.size();
    }
    checkedUInt32(blobLength, "total token bytes");

    const FlatTrie trie = buildTrie(input.entries, records);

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
        encodedTrieLength(trie),      smallPayloads[0].size(),
        smallPayloads[1].size(),      smallPayloads[2].size(),
        smallPayloads[3].size(),
    };
    const ACPF::Placement placement = ACPF::placeSections(family.size(), lengths);

    const std::array<uint32_t, ACPF::sectionCount> itemSizes{ACPF::recordSize, 1, 0, 0, 0, 0, 0};
    const std::array<uint32_t, ACPF::sectionCount> itemCounts{
        static_cast<uint32_t>(vocabSize),
        static_cast<uint32_t>(blobLength),
        static_cast<uint32_t>(trie.nodes.size()),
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

    Bytes image;
    image.reserve(placement.fileSize);
    adviseHugePages(image);
    header.encode(image);
    image.insert(image.end(), family.begin(), family.end());
    appendZeros(image, placement.headerSize - image.size());
    const auto endSection = [&image] { appendZeros(image, ACPF::alignedUp(image.size()) - image.size()); };
    for (const TokenProfileRecordRaw& record : records) {
        record.encode(image);
    }
    endSection();
    for (const ACPFTokenEntry& entry : input.entries) {
        image.insert(image.end(), entry.bytes.begin(), entry.bytes.end());
    }
    endSection();
    appendTrie(image, trie);
    endSection();
    for (const Bytes& payload : smallPayloads) {
        image.insert(image.end(), payload.begin(), payload.end());
        endSection();
    }
    return image;
}

void write(const ACPFProfileInput& input, const std::filesystem::path& url)
{
    foundation::files::writeFileAtomically(url, encode(input));
}

}  // namespace quillora::ACPFWriter
