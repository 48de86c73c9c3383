#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Bytes.h"

namespace quillora {

// One continuation under construction by a search over the model's next tokens.
struct LocalGenerationBranch {
    std::vector<int32_t> tokenIDs{};
    // The byte length of each token's bytes.
    std::vector<int64_t> tokenByteLengths{};
    // The log-probability each token had when it was chosen.
    std::vector<float> tokenLogProbabilities{};
    // The tokens' bytes concatenated; may end inside a character.
    foundation::Bytes bytes{};
    // The longest prefix of the bytes that ends on a whole character, decoded.
    std::string text{};
    // The characters the branch has added so far.
    int64_t displayWidth = 0;
    float score = 0;
    // The bytes of the typed prefix that the branch still has to reproduce.
    foundation::Bytes remainingPrefix{};

    bool operator==(const LocalGenerationBranch&) const = default;
};

}  // namespace quillora
