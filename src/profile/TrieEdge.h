#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/Bytes.h"
#include "profile/LittleEndian.h"

namespace quillora {

// An edge of the prefix trie (8 bytes on disk): the byte that leads along it and the node it
// leads to. The reserved bytes are always written as zero.
//
// Loading and storing are inline, for the same reason as the node's.
struct TrieEdge {
    uint8_t byte = 0;
    uint8_t reserved0 = 0;
    uint8_t reserved1 = 0;
    uint8_t reserved2 = 0;
    uint32_t childIndex = 0;

    static constexpr size_t encodedSize = 8;

    TrieEdge() = default;
    TrieEdge(uint8_t byte, uint32_t childIndex) : byte(byte), childIndex(childIndex) {}

    void store(std::span<uint8_t, encodedSize> out) const
    {
        out[0] = byte;
        out[1] = out[2] = out[3] = 0;
        storeLittleEndian(out.subspan<4, 4>(), childIndex);
    }
    void encode(foundation::Bytes& buffer) const
    {
        buffer.resize(buffer.size() + encodedSize);
        store(std::span(buffer).last<encodedSize>());
    }
    // The edge at `offset`; throws std::out_of_range when it does not lie inside `bytes`.
    static TrieEdge load(std::span<const uint8_t> bytes, size_t offset)
    {
        const auto edge = checkedSubspan(bytes, offset, encodedSize);
        TrieEdge loaded(edge[0], readLittleEndian<uint32_t>(edge, 4));
        loaded.reserved0 = edge[1];
        loaded.reserved1 = edge[2];
        loaded.reserved2 = edge[3];
        return loaded;
    }

    bool operator==(const TrieEdge&) const = default;
};

}  // namespace quillora
