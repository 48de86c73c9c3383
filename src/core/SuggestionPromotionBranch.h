#pragma once

#include <cstdint>
#include <string>

namespace quillora {

// An alternative continuation an engine found beside the chosen one.
struct SuggestionPromotionBranch {
    std::string displayText{};
    // As the engine scored it.
    double logProbability = 0;
    // Its rank among the engine's alternatives.
    int64_t sourceRank = 0;
    int64_t tokenCount = 0;

    bool operator==(const SuggestionPromotionBranch&) const = default;
};

}  // namespace quillora
