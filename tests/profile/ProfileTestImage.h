#pragma once

// Profile files for reader and self-check tests: a sound file from the writer, taken apart
// into its header and section payloads so that a test can replace one payload or patch one
// field and put the file together again.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/Bytes.h"
#include "profile/ACPF.h"
#include "profile/ACPFBuffer.h"
#include "profile/ACPFHeaderRaw.h"
#include "profile/ACPFWriter.h"
#include "profile/LittleEndian.h"
#include "profile/MmapAutocompleteProfile.h"
#include "profile/SectionKind.h"

namespace quillora::testing {

using Flags = TokenProfileFlags;

inline ACPFTokenEntry tokenEntry(int32_t id, std::string_view bytes, Flags flags = {}, float staticBias = 0,
                                 int64_t displayWidth = 0)
{
    return {.tokenID = id,
            .bytes = foundation::utf8Bytes(bytes),
            .flags = flags,
            .staticBias = staticBias,
            .displayWidth = displayWidth};
}

inline ACPFProfileInput profileInput(std::vector<ACPFTokenEntry> entries, std::string family = "test-v1")
{
    return {
        .modelFamily = std::move(family),
        .vocabSize = static_cast<int64_t>(entries.size()),
        .tokenizerDigest = {.lo = 0x1122334455667788, .hi = 0x99aabbccddeeff00},
        .entries = std::move(entries),
        .ggufMetadataDigest = std::string(64, 'd'),
        .generatorVersion = std::string(ACPF::generatorVersion),
        .builderHost = "builder.local",
        .buildTimestamp = foundation::WallTime::fromTimeIntervalSince1970(1'700'000'000),
    };
}

// A vocabulary with one token of each kind the queries tell apart.
inline std::vector<ACPFTokenEntry> mixedEntries()
{
    return {
        tokenEntry(0, "", Flags::special | Flags::excluded),
        tokenEntry(1, "a", Flags::wordStart, 0.25f, 1),
        tokenEntry(2, "ab", Flags::wordStart, 0, 2),
        tokenEntry(3, "abc", Flags::wordStart, 0, 3),
        tokenEntry(4, "\n", Flags::whitespace | Flags::newline, 0, 0),
        tokenEntry(5, ".", Flags::punctuation | Flags::sentenceEnd, 0, 1),
        tokenEntry(6, "\xF0\x9F\x98\x80", Flags::emoji, 0, 2),
        tokenEntry(7, "ab", Flags::wordStart, 0, 2),  // same bytes as 2; the later is the terminal
        tokenEntry(8, "<|im_end|>", Flags::special | Flags::chatMarker | Flags::stop, 0, 10),
        tokenEntry(9, "x", Flags::excluded, 0, 1),
        tokenEntry(10, " the", Flags::wordStart, 0, 4),
        tokenEntry(11, "!", Flags::punctuation | Flags::sentenceEnd | Flags::stop, 0, 1),
    };
}

inline foundation::Bytes littleEndianWords(std::initializer_list<uint32_t> words)
{
    foundation::Bytes bytes;
    for (uint32_t word : words) {
        appendLittleEndian(bytes, word);
    }
    return bytes;
}

template <LittleEndianValue T>
void patch(foundation::Bytes& bytes, uint64_t offset, T value)
{
    foundation::Bytes encoded;
    appendLittleEndian(encoded, value);
    std::copy(encoded.begin(), encoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// A profile file as a header, a family string and one payload per section. bytes() places the
// payloads by the format's rule and fills in the header's sizes and offsets.
struct ProfileImage {
    ACPFHeaderRaw header;
    std::string family;
    std::array<foundation::Bytes, ACPF::sectionCount> payloads;

    static ProfileImage fromFile(const foundation::Bytes& file)
    {
        ProfileImage image{.header = ACPFHeaderRaw::decode(file), .family = {}, .payloads = {}};
        image.family.assign(file.begin() + ACPF::fixedHeaderSize,
                            file.begin() + ACPF::fixedHeaderSize + image.header.modelFamilyLen);
        for (SectionKind kind : allSectionKinds) {
            const ACPFSectionRaw& section = image.header.sections[static_cast<size_t>(kind)];
            const auto start = file.begin() + static_cast<std::ptrdiff_t>(section.offset);
            image.payloads[static_cast<size_t>(kind)].assign(start,
                                                             start + static_cast<std::ptrdiff_t>(section.length));
        }
        return image;
    }

    static ProfileImage of(const ACPFProfileInput& input) { return fromFile(ACPFWriter::encode(input)); }

    foundation::Bytes& payload(SectionKind kind) { return payloads[static_cast<size_t>(kind)]; }

    // The file offset of a section, as bytes() places it.
    uint64_t offsetOf(SectionKind kind) const { return placement().offsets[static_cast<size_t>(kind)]; }

    foundation::Bytes bytes() const
    {
        const ACPF::Placement placed = placement();
        ACPFHeaderRaw written = header;
        written.headerSize = static_cast<uint32_t>(placed.headerSize);
        written.modelFamilyLen = static_cast<uint32_t>(family.size());
        for (size_t k = 0; k < ACPF::sectionCount; ++k) {
            written.sections[k].offset = placed.offsets[k];
            written.sections[k].length = payloads[k].size();
        }
        foundation::Bytes file;
        written.encode(file);
        file.insert(file.end(), family.begin(), family.end());
        for (size_t k = 0; k < ACPF::sectionCount; ++k) {
            file.resize(placed.offsets[k], 0);
            file.insert(file.end(), payloads[k].begin(), payloads[k].end());
        }
        file.resize(placed.fileSize, 0);
        return file;
    }

private:
    ACPF::Placement placement() const
    {
        std::array<uint64_t, ACPF::sectionCount> lengths{};
        for (size_t k = 0; k < ACPF::sectionCount; ++k) {
            lengths[k] = payloads[k].size();
        }
        return ACPF::placeSections(family.size(), lengths);
    }
};

inline MmapAutocompleteProfile openProfile(const foundation::Bytes& file)
{
    return MmapAutocompleteProfile(ACPFBuffer::fromBytes(file));
}

// The file offset of a field of token id's record.
inline uint64_t recordFieldOffset(const foundation::Bytes& file, int32_t id, uint64_t field)
{
    return ACPFHeaderRaw::decode(file).sections[static_cast<size_t>(SectionKind::tokenTable)].offset +
           ACPF::recordSize * static_cast<uint64_t>(id) + field;
}

}  // namespace quillora::testing
