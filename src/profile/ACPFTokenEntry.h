#pragma once

#include <cstdint>

#include "foundation/Bytes.h"
#include "profile/TokenProfileFlags.h"

namespace quillora {

// One classified token, as the profile writer receives it.
struct ACPFTokenEntry {
    int32_t tokenID = 0;
    foundation::Bytes bytes{};  // may be empty
    TokenProfileFlags flags{};  // drive the trie, the buckets and the special lists
    float staticBias = 0;
    int64_t displayWidth = 0;  // non-negative; stored capped at 65535
    uint16_t tokenType = 0;  // low 16 bits of the token's TokenAttr

    bool operator==(const ACPFTokenEntry&) const = default;
};

}  // namespace quillora
