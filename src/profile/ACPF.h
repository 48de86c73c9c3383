#pragma once

// Constants and placement rule of the autocomplete profile file (ACPF): one model's
// vocabulary in a little-endian binary form that is memory-mapped and queried in place.
// The header area and every section start at a multiple of 64 bytes; every byte between
// regions, and after the last section up to the end of the file, is zero.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillora::ACPF {

inline constexpr std::array<uint8_t, 4> magic{0x41, 0x43, 0x50, 0x46};  // "ACPF"
inline constexpr uint16_t endianSentinel = 0x0102;  // bytes 0x02 0x01 on disk
inline constexpr uint16_t schemaVersion = 1;
inline constexpr size_t sectionCount = 7;
inline constexpr size_t sectionAlignment = 64;
inline constexpr size_t recordSize = 32;
inline constexpr size_t sectionEntrySize = 24;
inline constexpr size_t fixedHeaderSize = 216;  // 48 bytes of fields + 7 section entries
inline constexpr size_t trieNodeSize = 12;
inline constexpr size_t trieEdgeSize = 8;
inline constexpr uint16_t noTrieTerminal = 0xFFFF;
inline constexpr uint16_t noFirstByte = 0x0100;
inline constexpr std::string_view generatorVersion = "quillora-acpf-1.0";

// The value rounded up to the next multiple of the section alignment (a multiple stays).
constexpr uint64_t alignedUp(uint64_t value)
{
    return (value + (sectionAlignment - 1)) / sectionAlignment * sectionAlignment;
}

// The size of the header area: the fixed header and the model family string, aligned.
constexpr uint64_t headerSizeForFamilyLength(uint64_t modelFamilyLen)
{
    return alignedUp(fixedHeaderSize + modelFamilyLen);
}

// Where the sections of a file go, given the family length and the payload length of each
// section in SectionKind order: the first at the end of the header area, each following one
// at the end of the one before rounded up; the file ends at the last end rounded up.
struct Placement {
    uint64_t headerSize = 0;
    std::array<uint64_t, sectionCount> offsets{};
    uint64_t fileSize = 0;

    bool operator==(const Placement&) const = default;
};

constexpr Placement placeSections(uint64_t modelFamilyLen, const std::array<uint64_t, sectionCount>& lengths)
{
    Placement placement;
    placement.headerSize = headerSizeForFamilyLength(modelFamilyLen);
    uint64_t cursor = placement.headerSize;
    for (size_t i = 0; i < sectionCount; ++i) {
        placement.offsets[i] = cursor;
        cursor = alignedUp(cursor + lengths[i]);
    }
    placement.fileSize = cursor;
    return placement;
}

}  // namespace quillora::ACPF
