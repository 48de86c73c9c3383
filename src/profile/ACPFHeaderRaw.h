#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/Bytes.h"
#include "profile/ACPF.h"
#include "profile/ACPFSectionRaw.h"

namespace quillora {

// The fixed header of a profile file with its section table (216 bytes at offset 0). The
// model family string follows it directly.
struct ACPFHeaderRaw {
    std::array<uint8_t, 4> magic{};
    uint16_t version = 0;
    uint16_t endian = 0;
    uint32_t headerSize = 0;  // header area: fixed header + family string, rounded up to 64
    uint32_t vocabSize = 0;
    uint64_t tokenizerHashLo = 0;
    uint64_t tokenizerHashHi = 0;
    uint32_t modelFamilyLen = 0;
    uint32_t flags = 0;
    int64_t buildTimestamp = 0;  // whole seconds since 1970-01-01 00:00 UTC
    std::array<ACPFSectionRaw, ACPF::sectionCount> sections{};  // indexed by SectionKind

    void encode(foundation::Bytes& buffer) const;
    // Reads the header from the start of `bytes`; checks no field value. Throws ACPFOpenError
    // (fileTooSmall, expected 216) when fewer than 216 bytes are given.
    static ACPFHeaderRaw decode(std::span<const uint8_t> bytes);

    bool operator==(const ACPFHeaderRaw&) const = default;
};

}  // namespace quillora
