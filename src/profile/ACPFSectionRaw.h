#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/Bytes.h"

namespace quillora {

// One entry of a profile's section table (24 bytes on disk).
struct ACPFSectionRaw {
    uint64_t offset = 0;  // start of the section in the file, a multiple of 64
    uint64_t length = 0;  // payload length without padding
    uint32_t itemSize = 0;  // 32 for tokenTable, 1 for tokenBytes, 0 otherwise
    uint32_t itemCount = 0;

    static constexpr size_t encodedSize = 24;

    void encode(foundation::Bytes& buffer) const;
    // The entry at `offset`; throws std::out_of_range when it does not lie inside `bytes`.
    static ACPFSectionRaw load(std::span<const uint8_t> bytes, size_t offset);

    bool operator==(const ACPFSectionRaw&) const = default;
};

}  // namespace quillora
