#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/Bytes.h"

namespace quillora {

// A node of the prefix trie (12 bytes on disk). Its edges are the byteEdgeCount consecutive
// edges starting at firstEdgeIndex, sorted by byte.
struct TrieNodeRaw {
    int32_t terminalTokenID = 0;  // the token whose bytes end here, or -1
    uint32_t firstEdgeIndex = 0;
    uint16_t byteEdgeCount = 0;
    uint16_t reserved = 0;

    static constexpr size_t encodedSize = 12;

    void encode(foundation::Bytes& buffer) const;
    // The node at `offset`; throws std::out_of_range when it does not lie inside `bytes`.
    static TrieNodeRaw load(std::span<const uint8_t> bytes, size_t offset);

    bool operator==(const TrieNodeRaw&) const = default;
};

}  // namespace quillora
