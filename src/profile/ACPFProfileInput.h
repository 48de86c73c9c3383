#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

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
    std::chrono::system_clock::time_point buildTimestamp{};
    uint32_t headerFlags = 0;

    bool operator==(const ACPFProfileInput&) const = default;
};

}  // namespace quillora
