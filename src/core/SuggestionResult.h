#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/InlineAssistSuggestion.h"
#include "core/SuggestionPromotionBranch.h"
#include "core/SuggestionSuppressionReason.h"

namespace quillora {

// What an engine returns for one request.
struct SuggestionResult {
    // Copied from the request.
    uint64_t generation = 0;
    // The model's output before cleaning.
    std::string rawText{};
    // The cleaned continuation that may be shown.
    std::string text{};
    // Present when the text must not be shown.
    std::optional<SuggestionSuppressionReason> suppressionReason{};
    // Seconds taken to produce the result.
    double latency = 0;
    // Present when the result is an inline assist rather than generated text.
    std::optional<InlineAssistSuggestion::Source> inlineAssistSource{};
    // Characters directly before the caret the text replaces on acceptance (0 for a plain
    // continuation).
    int64_t prefixReplacementCharacterCount = 0;
    // In the engine's order.
    std::vector<SuggestionPromotionBranch> promotionBranches{};

    bool operator==(const SuggestionResult&) const = default;
};

}  // namespace quillora
