#include "profile/ACPFTokenizerDigestValue.h"

#include <array>

#include "foundation/Crypto.h"

namespace quillora {

std::string ACPFTokenizerDigestValue::description() const
{
    std::array<uint8_t, 8> bigEndian{};
    for (size_t i = 0; i < bigEndian.size(); ++i) {
        bigEndian[i] = static_cast<uint8_t>(hi >> (56 - 8 * i));
    }
    return foundation::crypto::hexEncoded(bigEndian);
}

}  // namespace quillora
