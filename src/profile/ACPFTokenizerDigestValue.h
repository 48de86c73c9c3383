#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quillora {

// The 128-bit tokenizer digest of a vocabulary (see ACPFTokenizerDigest): the first 16 bytes
// of a SHA-256 digest as two little-endian words.
struct ACPFTokenizerDigestValue {
    uint64_t lo = 0;  // digest bytes 0 to 7
    uint64_t hi = 0;  // digest bytes 8 to 15

    // The `hi` word alone as 16 lower-case hexadecimal digits, most significant byte first.
    std::string description() const;

    bool operator==(const ACPFTokenizerDigestValue&) const = default;
};

}  // namespace quillora

template <>
struct std::hash<quillora::ACPFTokenizerDigestValue> {
    size_t operator()(const quillora::ACPFTokenizerDigestValue& value) const noexcept
    {
        const size_t lo = std::hash<uint64_t>{}(value.lo);
        return lo ^ (std::hash<uint64_t>{}(value.hi) + 0x9e3779b97f4a7c15ULL + (lo << 6) + (lo >> 2));
    }
};
