#include "focus/FocusCapabilityResolution.h"

namespace quillora {

FocusCapabilityResolution FocusCapabilityResolution::resolve(std::span<const FocusCapabilityCandidate> candidates)
{
    FocusCapabilityResolution resolution;
    for (const FocusCapabilityCandidate& candidate : candidates) {
        ++resolution.inspectedCandidateCount;
        FocusCapabilityCandidateEvaluation evaluation = FocusCapabilityCandidateEvaluation::evaluate(candidate);
        if (evaluation.missingCapabilities.empty()) {
            resolution.selectedEvaluation = std::move(evaluation);
            return resolution;
        }
        if (!resolution.selectedEvaluation || evaluation.score > resolution.selectedEvaluation->score) {
            resolution.selectedEvaluation = std::move(evaluation);
        }
    }
    return resolution;
}

}  // namespace quillora
