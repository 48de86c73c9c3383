#include "overlay/OverlayGeometryHoldPolicy.h"

#include <cmath>

namespace quillora {

bool OverlayGeometryHoldPolicy::framesMatch(foundation::Rect a, foundation::Rect b, double tolerance)
{
    const auto within = [tolerance](double first, double second) { return std::abs(first - second) <= tolerance; };
    return within(a.minX(), b.minX()) && within(a.minY(), b.minY()) &&
           within(a.maxX() - a.minX(), b.maxX() - b.minX()) && within(a.maxY() - a.minY(), b.maxY() - b.minY());
}

OverlayGeometryHoldPolicy::Decision OverlayGeometryHoldPolicy::decide(
    const std::optional<Context>& previousContext, const std::optional<SuggestionOverlayGeometry>& previousGeometry,
    const std::optional<SuggestionOverlayPlacement>& previousPlacement, const std::string& text,
    const SuggestionOverlayGeometry& geometry, const SuggestionOverlayPlacement& placement)
{
    Context candidate{
        .focusChangeSequence = geometry.focusChangeSequence,
        .inputFrameRect = placement.inputFrameRect,
        .suggestionText = text,
    };
    const auto sameFrames = [&] {
        const std::optional<foundation::Rect>& before = previousContext->inputFrameRect;
        const std::optional<foundation::Rect>& now = candidate.inputFrameRect;
        if (!before || !now) {
            return !before && !now;
        }
        return framesMatch(*before, *now, frameTolerance);
    };
    if (previousContext && previousContext->focusChangeSequence == candidate.focusChangeSequence &&
        previousContext->suggestionText == candidate.suggestionText && sameFrames() && previousGeometry &&
        previousPlacement) {
        return {true, *previousContext, *previousGeometry, *previousPlacement};
    }
    return {false, std::move(candidate), geometry, placement};
}

}  // namespace quillora
