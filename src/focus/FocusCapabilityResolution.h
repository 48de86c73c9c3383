#pragma once

#include "focus/FocusCapabilityCandidate.h"
#include "focus/FocusCapabilityCandidateEvaluation.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quillora {

// The candidate chosen among those the resolver found, and how many were looked at.
struct FocusCapabilityResolution {
    std::optional<FocusCapabilityCandidateEvaluation> selectedEvaluation;
    std::int64_t inspectedCandidateCount = 0;

    bool operator==(const FocusCapabilityResolution&) const = default;

    // The first candidate that lacks nothing ends the search (the count is its position from
    // 1); otherwise the highest score wins, the earliest on a tie, after looking at all of them.
    static FocusCapabilityResolution resolve(std::span<const FocusCapabilityCandidate> candidates);
};

}  // namespace quillora
