#include "profile/TrieNodeRaw.h"

#include "profile/LittleEndian.h"

namespace quillora {

void TrieNodeRaw::encode(foundation::Bytes& buffer) const
{
    appendLittleEndian(buffer, terminalTokenID);
    appendLittleEndian(buffer, firstEdgeIndex);
    appendLittleEndian(buffer, byteEdgeCount);
    appendLittleEndian(buffer, reserved);
}

TrieNodeRaw TrieNodeRaw::load(std::span<const uint8_t> bytes, size_t offset)
{
    const auto node = checkedSubspan(bytes, offset, encodedSize);
    return {
        .terminalTokenID = readLittleEndian<int32_t>(node, 0),
        .firstEdgeIndex = readLittleEndian<uint32_t>(node, 4),
        .byteEdgeCount = readLittleEndian<uint16_t>(node, 8),
        .reserved = readLittleEndian<uint16_t>(node, 10),
    };
}

}  // namespace quillora
