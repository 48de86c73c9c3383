#include "coordination/PostKeystrokeFocusSettlePolicy.h"

namespace quillora {

PostKeystrokeFocusSettlePolicy::Baseline PostKeystrokeFocusSettlePolicy::Baseline::of(
    const std::optional<FocusedInputSnapshot>& focusedInput)
{
    if (!focusedInput) {
        return {};
    }
    return {focusedInput->precedingText, focusedInput->elementIdentifier, focusedInput->selection.location};
}

PostKeystrokeFocusSettlePolicy::Outcome PostKeystrokeFocusSettlePolicy::evaluate(
    const Baseline& baseline, const std::optional<FocusedInputSnapshot>& current)
{
    if (!current) {
        return Outcome::inputLost;
    }
    if (!baseline.precedingText || current->precedingText != *baseline.precedingText) {
        return Outcome::settled;
    }
    const bool sameCaret = !baseline.selectionLocation || *baseline.selectionLocation == current->selection.location;
    const bool sameElement = baseline.elementIdentifier == current->elementIdentifier;
    return sameCaret && sameElement ? Outcome::pending : Outcome::settled;
}

}  // namespace quillora
