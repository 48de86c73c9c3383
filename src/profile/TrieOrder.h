#pragma once

// The order of token bytes in which the trie is built and checked: the bytes compared as
// unsigned bytes, a proper prefix first. Sorting by the key of the first eight bytes, and by
// the whole bytes only where two keys tie, gives that order with mostly integer comparisons.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quillora {

// The first eight bytes, big-endian, with zeros past the end: keys that differ order the bytes
// as the bytes do.
inline uint64_t trieOrderKey(std::span<const uint8_t> bytes)
{
    uint64_t key = 0;
    for (size_t index = 0; index < 8; ++index) {
        key = (key << 8) | (index < bytes.size() ? bytes[index] : 0);
    }
    return key;
}

}  // namespace quillora
