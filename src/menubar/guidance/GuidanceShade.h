#pragma once

#include "menubar/MenuSurfaceStyle.h"

namespace quillora {

// A named colour of the guidance views at an opacity (of the colour's own alpha).
struct GuidanceShade {
    MenuNamedColor color = MenuNamedColor::clear;
    double opacity = 1.0;

    bool operator==(const GuidanceShade&) const = default;
};

}  // namespace quillora
