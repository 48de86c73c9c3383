#pragma once

#include <cstdint>

namespace quillora {

// A position in a profile's byte trie; node 0 is the root, the empty byte string.
struct TrieState {
    uint32_t nodeIndex = 0;

    bool operator==(const TrieState&) const = default;
};

}  // namespace quillora
