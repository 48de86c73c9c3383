#include "overlay/OverlayPlacementResolver.h"

#include "prompting/CompletionCompatibilityPolicy.h"

namespace quillora {

std::optional<SuggestionOverlayPlacement> OverlayPlacementResolver::resolvePlacement(
    const SuggestionOverlayGeometry& geometry, const FocusedInputContext& context) const
{
    const CompletionCompatibilityPolicy policy = CompletionCompatibilityPolicy::resolve(context);
    SuggestionOverlayMode mode = SuggestionOverlayMode::inline_;
    switch (policy.overlayBehavior) {
    case CompletionCompatibilityPolicy::OverlayBehavior::hidden: return std::nullopt;
    case CompletionCompatibilityPolicy::OverlayBehavior::inline_: mode = SuggestionOverlayMode::inline_; break;
    case CompletionCompatibilityPolicy::OverlayBehavior::textMirror: mode = SuggestionOverlayMode::textMirror; break;
    }
    return SuggestionOverlayPlacement{
        .caretRect = geometry.caretRect,
        .inputFrameRect = geometry.inputFrameRect,
        .mode = mode,
        .isRightToLeft = geometry.isRightToLeft,
        .verticalAlignmentOffset = policy.verticalAlignmentOffset,
        .fontSizeAdjustmentFactor = policy.fontSizeAdjustmentFactor,
        .usesMonospacedGhostFont = false,
    };
}

}  // namespace quillora
