#pragma once

#include "core/FocusCapabilityRequirement.h"
#include "focus/FocusCapabilityCandidate.h"

#include <cstdint>
#include <vector>

namespace quillora {

// What a candidate lacks of a usable text field, and its score.
struct FocusCapabilityCandidateEvaluation {
    FocusCapabilityCandidate candidate;
    // In the order text value, selection range, caret bounds, editable target.
    std::vector<FocusCapabilityRequirement> missingCapabilities;
    // 100 for every requirement it has, plus its editing-hint bonus.
    std::int64_t score = 0;

    bool operator==(const FocusCapabilityCandidateEvaluation&) const = default;

    // The editable target is missing for a known read-only role or without a strong
    // editability signal.
    static FocusCapabilityCandidateEvaluation evaluate(const FocusCapabilityCandidate& candidate);
};

}  // namespace quillora
