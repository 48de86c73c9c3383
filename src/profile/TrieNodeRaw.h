#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/Bytes.h"
#include "profile/LittleEndian.h"

namespace quillora {

// A node of the prefix trie (12 bytes on disk). Its edges are the byteEdgeCount consecutive
// edges starting at firstEdgeIndex, sorted by byte.
//
// Loading and storing are inline: every byte of a trie walk loads a node, and the writer
// stores hundreds of thousands of them.
struct TrieNodeRaw {
    int32_t terminalTokenID = 0;  // the token whose bytes end here, or -1
    uint32_t firstEdgeIndex = 0;
    uint16_t byteEdgeCount = 0;
    uint16_t reserved = 0;

    static constexpr size_t encodedSize = 12;

    void store(std::span<uint8_t, encodedSize> out) const
    {
        storeLittleEndian(out.first<4>(), terminalTokenID);
        storeLittleEndian(out.subspan<4, 4>(), firstEdgeIndex);
        storeLittleEndian(out.subspan<8, 2>(), byteEdgeCount);
        storeLittleEndian(out.subspan<10, 2>(), reserved);
    }
    void encode(foundation::Bytes& buffer) const
    {
        buffer.resize(buffer.size() + encodedSize);
        store(std::span(buffer).last<encodedSize>());
    }
    // The node at `offset`; throws std::out_of_range when it does not lie inside `bytes`.
    static TrieNodeRaw load(std::span<const uint8_t> bytes, size_t offset)
    {
        const auto node = checkedSubspan(bytes, offset, encodedSize);
        return {
            .terminalTokenID = readLittleEndian<int32_t>(node, 0),
            .firstEdgeIndex = readLittleEndian<uint32_t>(node, 4),
            .byteEdgeCount = readLittleEndian<uint16_t>(node, 8),
            .reserved = readLittleEndian<uint16_t>(node, 10),
        };
    }

    bool operator==(const TrieNodeRaw&) const = default;
};

}  // namespace quillora
