#pragma once

namespace quillora {

// The named colours of the guidance views, resolved by the widgets for the palette they draw
// in (white and black as they are, the others from the palette's colour scheme).
enum class GuidanceColor { white, black, clear, pink, label, secondaryLabel, tertiaryLabel, accent, green, orange };

// A named colour at an opacity (of the colour's own alpha).
struct GuidanceShade {
    GuidanceColor color = GuidanceColor::clear;
    double opacity = 1.0;

    bool operator==(const GuidanceShade&) const = default;
};

}  // namespace quillora
