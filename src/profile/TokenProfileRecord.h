#pragma once

#include <cstdint>

#include "foundation/Bytes.h"
#include "profile/TokenProfileFlags.h"

namespace quillora {

// One token as a profile describes it, with a copy of its bytes.
struct TokenProfileRecord {
    int32_t tokenID = 0;
    foundation::Bytes bytes{};
    TokenProfileFlags flags{};
    float staticBias = 0;
    int64_t displayWidth = 0;

    bool operator==(const TokenProfileRecord&) const = default;
};

}  // namespace quillora
