#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/Bytes.h"

namespace quillora {

// One token's record in the token table (32 bytes on disk, the last 4 zero). The record at
// index i describes token id i.
struct TokenProfileRecordRaw {
    uint64_t bytesOffset = 0;  // from the start of the tokenBytes section
    uint32_t bytesLen = 0;
    uint32_t flags = 0;  // TokenProfileFlags
    float staticBias = 0;
    uint16_t displayWidth = 0;
    uint16_t tokenType = 0;  // low 16 bits of the token's TokenAttr
    uint16_t firstByte = 0;  // ACPF::noFirstByte for a token without bytes
    uint16_t trieTerminal = 0;  // ACPF::noTrieTerminal unless the token is a trie node's terminal

    static constexpr size_t encodedSize = 32;

    void encode(foundation::Bytes& buffer) const;
    // The record at `offset`; throws std::out_of_range when it does not lie inside `bytes`.
    static TokenProfileRecordRaw load(std::span<const uint8_t> bytes, size_t offset);

    bool operator==(const TokenProfileRecordRaw&) const = default;
};

}  // namespace quillora
