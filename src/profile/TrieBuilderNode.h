#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillora {

// A node of the prefix trie while the writer builds it. The nodes of one trie live in one
// array that owns them all, and children are held by their index in it, so that a trie as
// deep as the longest token is released without recursion.
struct TrieBuilderNode {
    std::optional<int32_t> terminalTokenID;
    // (byte, index of the child node), kept in ascending order of the byte.
    std::vector<std::pair<uint8_t, uint32_t>> children;
};

}  // namespace quillora
