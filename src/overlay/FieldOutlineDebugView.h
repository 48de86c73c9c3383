#pragma once

#include "overlay/PanelDrawing.h"

namespace quillora {

// The focus debug overlay's outline of the focused field: a rounded rectangle stroked in cyan
// inside the panel, which is the field grown by 2 points on every side.
struct FieldOutlineDebugView final : DrawnPanelContent {
    static constexpr double cornerRadius = 3;
    static constexpr double lineWidth = 1;
    static constexpr double padding = 0.5;
    static constexpr double opacity = 0.6;

    // The panel's size.
    foundation::Size size{};

    bool operator==(const FieldOutlineDebugView&) const = default;

    PanelDrawing drawing(platform::TextMeasurer& measurer, const PanelAppearance& appearance) const override;
};

}  // namespace quillora
