#include "profile/ACPFHeaderRaw.h"

#include <algorithm>

#include "profile/ACPFOpenError.h"
#include "profile/LittleEndian.h"

namespace quillora {

namespace {
constexpr size_t sectionTableOffset = 48;
}

void ACPFHeaderRaw::encode(foundation::Bytes& buffer) const
{
    buffer.insert(buffer.end(), magic.begin(), magic.end());
    appendLittleEndian(buffer, version);
    appendLittleEndian(buffer, endian);
    appendLittleEndian(buffer, headerSize);
    appendLittleEndian(buffer, vocabSize);
    appendLittleEndian(buffer, tokenizerHashLo);
    appendLittleEndian(buffer, tokenizerHashHi);
    appendLittleEndian(buffer, modelFamilyLen);
    appendLittleEndian(buffer, flags);
    appendLittleEndian(buffer, buildTimestamp);
    for (const ACPFSectionRaw& section : sections) {
        section.encode(buffer);
    }
}

ACPFHeaderRaw ACPFHeaderRaw::decode(std::span<const uint8_t> bytes)
{
    if (bytes.size() < ACPF::fixedHeaderSize) {
        throw ACPFOpenError(ACPFOpenError::fileTooSmall{
            .expected = static_cast<int64_t>(ACPF::fixedHeaderSize),
            .actual = static_cast<int64_t>(bytes.size()),
        });
    }
    ACPFHeaderRaw header;
    std::copy_n(bytes.begin(), header.magic.size(), header.magic.begin());
    header.version = readLittleEndian<uint16_t>(bytes, 4);
    header.endian = readLittleEndian<uint16_t>(bytes, 6);
    header.headerSize = readLittleEndian<uint32_t>(bytes, 8);
    header.vocabSize = readLittleEndian<uint32_t>(bytes, 12);
    header.tokenizerHashLo = readLittleEndian<uint64_t>(bytes, 16);
    header.tokenizerHashHi = readLittleEndian<uint64_t>(bytes, 24);
    header.modelFamilyLen = readLittleEndian<uint32_t>(bytes, 32);
    header.flags = readLittleEndian<uint32_t>(bytes, 36);
    header.buildTimestamp = readLittleEndian<int64_t>(bytes, 40);
    for (size_t k = 0; k < header.sections.size(); ++k) {
        header.sections[k] = ACPFSectionRaw::load(bytes, sectionTableOffset + ACPF::sectionEntrySize * k);
    }
    return header;
}

}  // namespace quillora
