#include "menubar/MenuSurfaceStyle.h"

namespace quillora {

namespace {

// The light value, then the dark one.
double pick(ColorScheme scheme, double light, double dark) { return scheme == ColorScheme::dark ? dark : light; }

}  // namespace

MenuSurfaceMetrics MenuSurfaceStyle::metrics(MenuBarDisplayMode mode)
{
    return mode == MenuBarDisplayMode::detailed ? MenuSurfaceMetrics{392, 14, 26} : MenuSurfaceMetrics{282, 10, 20};
}

MenuGradient MenuSurfaceStyle::surfaceSheen(ColorScheme scheme)
{
    return {{MenuNamedColor::white, pick(scheme, 0.28, 0.10)},
            {MenuNamedColor::accent, pick(scheme, 0.06, 0.08)},
            {MenuNamedColor::black, pick(scheme, 0.02, 0.14)}};
}

MenuGradient MenuSurfaceStyle::surfaceRim(ColorScheme scheme)
{
    return {{MenuNamedColor::white, pick(scheme, 0.50, 0.22)}, {MenuNamedColor::separator, 0.20}};
}

MenuGradient MenuSurfaceStyle::cardSheen(ColorScheme scheme)
{
    return {{MenuNamedColor::white, pick(scheme, 0.22, 0.08)},
            {MenuNamedColor::accent, pick(scheme, 0.04, 0.06)},
            {MenuNamedColor::black, pick(scheme, 0.01, 0.10)}};
}

MenuGradient MenuSurfaceStyle::cardRim(ColorScheme scheme)
{
    return {{MenuNamedColor::white, pick(scheme, 0.35, 0.18)}, {MenuNamedColor::separator, pick(scheme, 0.22, 0.12)}};
}

MenuShadow MenuSurfaceStyle::cardShadow(ColorScheme scheme)
{
    return {.opacity = pick(scheme, 0.05, 0.15), .blurRadius = 8, .offsetX = 0, .offsetY = 3};
}

}  // namespace quillora
