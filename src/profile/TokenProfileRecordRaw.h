#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/Bytes.h"
#include "profile/LittleEndian.h"

namespace quillora {

// One token's record in the token table (32 bytes on disk, the last 4 zero). The record at
// index i describes token id i.
//
// Loading and storing are inline: the runtime loads a record for nearly every query, and the
// writer stores one per token of the vocabulary.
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
    static constexpr size_t trieTerminalOffset = 26;

    void store(std::span<uint8_t, encodedSize> out) const
    {
        storeLittleEndian(out.first<8>(), bytesOffset);
        storeLittleEndian(out.subspan<8, 4>(), bytesLen);
        storeLittleEndian(out.subspan<12, 4>(), flags);
        storeLittleEndian(out.subspan<16, 4>(), staticBias);
        storeLittleEndian(out.subspan<20, 2>(), displayWidth);
        storeLittleEndian(out.subspan<22, 2>(), tokenType);
        storeLittleEndian(out.subspan<24, 2>(), firstByte);
        storeLittleEndian(out.subspan<trieTerminalOffset, 2>(), trieTerminal);
        storeLittleEndian(out.subspan<28, 4>(), uint32_t{0});
    }
    void encode(foundation::Bytes& buffer) const
    {
        buffer.resize(buffer.size() + encodedSize);
        store(std::span(buffer).last<encodedSize>());
    }
    // The record at `offset`; throws std::out_of_range when it does not lie inside `bytes`.
    static TokenProfileRecordRaw load(std::span<const uint8_t> bytes, size_t offset)
    {
        const auto record = checkedSubspan(bytes, offset, encodedSize);
        return {
            .bytesOffset = readLittleEndian<uint64_t>(record, 0),
            .bytesLen = readLittleEndian<uint32_t>(record, 8),
            .flags = readLittleEndian<uint32_t>(record, 12),
            .staticBias = readLittleEndian<float>(record, 16),
            .displayWidth = readLittleEndian<uint16_t>(record, 20),
            .tokenType = readLittleEndian<uint16_t>(record, 22),
            .firstByte = readLittleEndian<uint16_t>(record, 24),
            .trieTerminal = readLittleEndian<uint16_t>(record, trieTerminalOffset),
        };
    }

    bool operator==(const TokenProfileRecordRaw&) const = default;
};

}  // namespace quillora
