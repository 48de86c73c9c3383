#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/JsonDecoding.h"

namespace quillora {

// What a profile build produced, as read back from the profile it wrote.
struct BuildSummary {
    std::string family{};
    int64_t vocabSize = 0;
    int64_t bytesBlobSize = 0;  // length of the token-bytes section
    int64_t trieNodeCount = 0;
    int64_t trieEdgeCount = 0;
    int64_t fileSize = 0;  // bytes the writer produced
    std::string tokenizerDigestHexPrefix{};  // the digest's 16-digit text form
    std::string ggufMetadataDigest{};  // the vocabulary's tokenizer fingerprint
    // Tokens per flag name ("none" for tokens without flags); names no token has are absent.
    std::map<std::string, int64_t> flagHistogram{};
    // Tokens with a non-zero bias per BiasMode case name; all six names are present.
    std::map<std::string, int64_t> biasOverrideCounts{};

    bool operator==(const BuildSummary&) const = default;

    // An object keyed by the field names, the two maps as nested objects.
    foundation::Json toJson() const;
    // Throws foundation::JsonDecodingError when a field is missing or of another type.
    static BuildSummary fromJson(const foundation::Json& json);
};

}  // namespace quillora
