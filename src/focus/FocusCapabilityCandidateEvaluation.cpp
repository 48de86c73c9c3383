#include "focus/FocusCapabilityCandidateEvaluation.h"

namespace quillora {

FocusCapabilityCandidateEvaluation FocusCapabilityCandidateEvaluation::evaluate(
    const FocusCapabilityCandidate& candidate)
{
    std::vector<FocusCapabilityRequirement> missing;
    if (!candidate.hasTextValue) {
        missing.push_back(FocusCapabilityRequirement::textValue);
    }
    if (!candidate.hasSelectionRange) {
        missing.push_back(FocusCapabilityRequirement::selectionRange);
    }
    if (!candidate.hasCaretBounds) {
        missing.push_back(FocusCapabilityRequirement::caretBounds);
    }
    if (candidate.isKnownReadOnlyRole || !candidate.hasStrongEditabilitySignal) {
        missing.push_back(FocusCapabilityRequirement::editableTarget);
    }
    const auto score = (4 - static_cast<std::int64_t>(missing.size())) * 100 + candidate.editableHintScore;
    return {candidate, std::move(missing), score};
}

}  // namespace quillora
