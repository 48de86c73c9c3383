#pragma once

#include "overlay/PanelDrawing.h"

namespace quillora {

// The activation indicator's badge, 20 x 20 points: a translucent rounded square washed from
// white to the accent colour, with the letter Q and a caret bar, outlined and shadowed, in
// the colours of the appearance's scheme.
struct FieldEdgeIconIndicatorView final : DrawnPanelContent {
    static constexpr double side = 20;
    static constexpr double cornerRadius = 5;
    static constexpr double letterSize = 10;
    static constexpr double rowSpacing = 1.5;
    static constexpr double barWidth = 1.5;
    static constexpr double barHeight = 11;
    static constexpr double barCornerRadius = 0.75;
    static constexpr double outlineWidth = 0.6;

    bool operator==(const FieldEdgeIconIndicatorView&) const = default;

    static platform::Font letterFont();
    // White on dark, an opaque grey of 0.16 on light.
    static platform::Color letterColor(ColorScheme scheme);

    PanelDrawing drawing(platform::TextMeasurer& measurer, const PanelAppearance& appearance) const override;
};

}  // namespace quillora
