#pragma once

#include <string>

#include "overlay/PanelDrawing.h"
#include "overlay/VisualContextDebugStage.h"

namespace quillora {

// One stage of the screen context on the focus debug overlay's status card: a dot and the
// stage's title on a rounded pill, coloured by the stage's state.
struct VisualContextStagePill {
    static constexpr double dotSize = 6;
    static constexpr double spacing = 4;
    static constexpr double horizontalPadding = 7;
    static constexpr double verticalPadding = 4;
    static constexpr double cornerRadius = 5;

    std::string title{};
    VisualContextStageDisplayState state = VisualContextStageDisplayState::pending;

    bool operator==(const VisualContextStagePill&) const = default;

    static platform::Font titleFont();
    // The dot: white at 35 % while pending, yellow while active, green when completed, red
    // when blocked.
    platform::Color dotColor() const;
    // The pill: the dot's hue at 8 %, 28 %, 22 % and 25 %.
    platform::Color backgroundColor() const;
    // White at 52 % while pending, else white.
    platform::Color titleColor() const;

    PanelDrawing drawing(platform::TextMeasurer& measurer) const;
};

}  // namespace quillora
