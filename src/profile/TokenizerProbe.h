#pragma once

#include <cstdint>
#include <optional>

#include "foundation/Bytes.h"
#include "profile/TokenAttr.h"
#include "profile/TokenRole.h"

namespace quillora {

// One vocabulary entry as the vocabulary source reports it.
struct TokenizerProbe {
    int32_t tokenID = 0;
    foundation::Bytes bytes{};  // as the vocabulary renders the piece; may be empty
    TokenAttr attr{};
    std::optional<TokenRole> role{};
    bool isControl = false;
    bool isEOG = false;  // ends generation

    bool operator==(const TokenizerProbe&) const = default;
};

}  // namespace quillora
