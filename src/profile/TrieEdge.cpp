#include "profile/TrieEdge.h"

#include "profile/LittleEndian.h"

namespace quillora {

void TrieEdge::encode(foundation::Bytes& buffer) const
{
    buffer.push_back(byte);
    appendZeros(buffer, 3);
    appendLittleEndian(buffer, childIndex);
}

TrieEdge TrieEdge::load(std::span<const uint8_t> bytes, size_t offset)
{
    const auto edge = checkedSubspan(bytes, offset, encodedSize);
    TrieEdge loaded(edge[0], readLittleEndian<uint32_t>(edge, 4));
    loaded.reserved0 = edge[1];
    loaded.reserved1 = edge[2];
    loaded.reserved2 = edge[3];
    return loaded;
}

}  // namespace quillora
