#pragma once

#include <cstdint>
#include <optional>

#include "core/CaretGeometryQuality.h"
#include "foundation/Geometry.h"

namespace quillora {

// Where and how the overlay draws the ghost text.
struct SuggestionOverlayGeometry {
    foundation::Rect caretRect{};
    std::optional<foundation::Rect> inputFrameRect{};
    CaretGeometryQuality caretQuality = CaretGeometryQuality::exact;
    std::optional<double> observedCharWidth{};
    bool isRightToLeft = false;
    // Draw the accept-key hint beside the text.
    bool showsAcceptanceHint = false;
    uint64_t focusChangeSequence = 0;
    std::optional<double> axFontPointSize{};

    bool operator==(const SuggestionOverlayGeometry&) const = default;
};

}  // namespace quillora
