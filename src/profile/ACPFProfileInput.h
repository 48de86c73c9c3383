#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/WallTime.h"
#include "profile/ACPFTokenEntry.h"
#include "profile/ACPFTokenizerDigestValue.h"

namespace quillora {

// Everything the profile writer turns into a profile file.
struct ACPFProfileInput {
    std::string modelFamily{};  // at most 1024 UTF-8 bytes
    int64_t vocabSize = 0;
    ACPFTokenizerDigestValue tokenizerDigest{};
    std::vector<ACPFTokenEntry> entries{};  // exactly one per token id, in any order
    std::string ggufMetadataDigest{};
    std::string generatorVersion{};
    std::string builderHost{};
    foundation::WallTime buildTimestamp{};
    uint32_t headerFlags = 0;

    bool operator==(const ACPFProfileInput&) const = default;
};

}  // namespace quillora
