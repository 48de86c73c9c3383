#pragma once

#include <optional>

#include "core/SuggestionOverlayMode.h"
#include "core/VerticalAlignmentOffset.h"
#include "foundation/Geometry.h"

namespace quillora {

// How the overlay draws ghost text in one field: where, in which mode, nudged by how much
// and with the font scaled by which factor.
struct SuggestionOverlayPlacement {
    // From the geometry of the visible overlay state.
    foundation::Rect caretRect{};
    std::optional<foundation::Rect> inputFrameRect{};
    SuggestionOverlayMode mode = SuggestionOverlayMode::inline_;
    // From the geometry.
    bool isRightToLeft = false;
    VerticalAlignmentOffset verticalAlignmentOffset{};
    // The overlay multiplies the ghost font size by it.
    double fontSizeAdjustmentFactor = 1.0;
    bool usesMonospacedGhostFont = false;

    bool operator==(const SuggestionOverlayPlacement&) const = default;
};

}  // namespace quillora
