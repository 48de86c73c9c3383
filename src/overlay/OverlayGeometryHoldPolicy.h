#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/SuggestionOverlayGeometry.h"
#include "core/SuggestionOverlayPlacement.h"
#include "foundation/Geometry.h"

namespace quillora {

// The rule that keeps ghost text where it was first drawn while the same suggestion stays on
// screen in the same field, so that small caret and frame jitter does not move it. The
// overlay controller owns the hold state and applies the rule on every show.
struct OverlayGeometryHoldPolicy {
    // What the last drawn ghost text was drawn for.
    struct Context {
        uint64_t focusChangeSequence = 0;
        // The field frame of the placement.
        std::optional<foundation::Rect> inputFrameRect{};
        std::string suggestionText{};

        bool operator==(const Context&) const = default;
    };

    // What to draw with, and what to keep as the hold state.
    struct Decision {
        // True when the stored geometry and placement are drawn and the hold state stays.
        bool holdsPrevious = false;
        // The hold context to store: the previous one when held, else the new one.
        Context context{};
        SuggestionOverlayGeometry geometry{};
        SuggestionOverlayPlacement placement{};

        bool operator==(const Decision&) const = default;
    };

    // The frame tolerance of the hold, in points.
    static constexpr double frameTolerance = 2.0;

    // True when the minimum x values, the minimum y values, the widths and the heights each
    // differ by no more than `tolerance` (inclusive).
    static bool framesMatch(foundation::Rect a, foundation::Rect b, double tolerance);

    // The hold rule for showing `text` at `geometry` with `placement`, given the stored hold
    // state. The previous geometry and placement are held when all three are stored and the
    // previous context has the same focus-change sequence and text, and its frame and the
    // placement's are both absent or both present and matching within frameTolerance. The
    // caret rectangle takes no part. Otherwise the new context, geometry and placement are
    // drawn and replace the stored ones.
    static Decision decide(const std::optional<Context>& previousContext,
                           const std::optional<SuggestionOverlayGeometry>& previousGeometry,
                           const std::optional<SuggestionOverlayPlacement>& previousPlacement, const std::string& text,
                           const SuggestionOverlayGeometry& geometry, const SuggestionOverlayPlacement& placement);
};

}  // namespace quillora
