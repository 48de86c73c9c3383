#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/Bytes.h"

namespace quillora {

// An edge of the prefix trie (8 bytes on disk): the byte that leads along it and the node it
// leads to. The reserved bytes are always written as zero.
struct TrieEdge {
    uint8_t byte = 0;
    uint8_t reserved0 = 0;
    uint8_t reserved1 = 0;
    uint8_t reserved2 = 0;
    uint32_t childIndex = 0;

    static constexpr size_t encodedSize = 8;

    TrieEdge() = default;
    TrieEdge(uint8_t byte, uint32_t childIndex) : byte(byte), childIndex(childIndex) {}

    void encode(foundation::Bytes& buffer) const;
    // The edge at `offset`; throws std::out_of_range when it does not lie inside `bytes`.
    static TrieEdge load(std::span<const uint8_t> bytes, size_t offset);

    bool operator==(const TrieEdge&) const = default;
};

}  // namespace quillora
