#pragma once

#include <string>
#include <string_view>

#include "overlay/PanelDrawing.h"

namespace quillora {

// The focus debug overlay's caret marker: a label with the caret source and the element role
// above a bar as tall as the caret, both in the caret source's colour, leading-aligned.
struct CaretDebugView final : DrawnPanelContent {
    static constexpr double stackSpacing = 1;
    static constexpr double labelHorizontalPadding = 4;
    static constexpr double labelVerticalPadding = 2;
    static constexpr double labelCornerRadius = 3;
    static constexpr double labelOpacity = 0.85;
    static constexpr double barWidth = 2;

    std::string source{};
    std::string role{};
    double caretHeight = 0;
    platform::Color color{};

    bool operator==(const CaretDebugView&) const = default;

    // "<source> | <role>".
    std::string label() const { return source + " | " + role; }
    static platform::Font labelFont();

    PanelDrawing drawing(platform::TextMeasurer& measurer, const PanelAppearance& appearance) const override;
};

// How sure a caret source is: green when it contains "exact", else yellow when it contains
// "derived", else red.
platform::Color caretSourceColor(std::string_view source);

}  // namespace quillora
