#include "profile/ACPFSectionRaw.h"

#include "profile/LittleEndian.h"

namespace quillora {

void ACPFSectionRaw::encode(foundation::Bytes& buffer) const
{
    appendLittleEndian(buffer, offset);
    appendLittleEndian(buffer, length);
    appendLittleEndian(buffer, itemSize);
    appendLittleEndian(buffer, itemCount);
}

ACPFSectionRaw ACPFSectionRaw::load(std::span<const uint8_t> bytes, size_t offset)
{
    const auto entry = checkedSubspan(bytes, offset, encodedSize);
    return {
        .offset = readLittleEndian<uint64_t>(entry, 0),
        .length = readLittleEndian<uint64_t>(entry, 8),
        .itemSize = readLittleEndian<uint32_t>(entry, 16),
        .itemCount = readLittleEndian<uint32_t>(entry, 20),
    };
}

}  // namespace quillora
