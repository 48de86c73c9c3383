#include "profile/TokenProfileRecordRaw.h"

#include "profile/LittleEndian.h"

namespace quillora {

void TokenProfileRecordRaw::encode(foundation::Bytes& buffer) const
{
    appendLittleEndian(buffer, bytesOffset);
    appendLittleEndian(buffer, bytesLen);
    appendLittleEndian(buffer, flags);
    appendLittleEndian(buffer, staticBias);
    appendLittleEndian(buffer, displayWidth);
    appendLittleEndian(buffer, tokenType);
    appendLittleEndian(buffer, firstByte);
    appendLittleEndian(buffer, trieTerminal);
    appendZeros(buffer, 4);
}

TokenProfileRecordRaw TokenProfileRecordRaw::load(std::span<const uint8_t> bytes, size_t offset)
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
        .trieTerminal = readLittleEndian<uint16_t>(record, 26),
    };
}

}  // namespace quillora
