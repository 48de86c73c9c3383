#pragma once

#include <vector>

#include "core/MenuBarDisplayMode.h"
#include "overlay/ColorScheme.h"

namespace quillora {

// The look of the menu surfaces: metrics per display mode and the gradient and shadow colours
// per colour scheme, as named colours with opacities that the views resolve.
struct MenuSurfaceMetrics {
    double width = 0;
    // Inner padding on each of the four edges.
    double padding = 0;
    double cornerRadius = 0;

    // The width the content is offered: the width less the padding on both sides.
    double contentWidth() const { return width - 2 * padding; }

    bool operator==(const MenuSurfaceMetrics&) const = default;
};

// Colours named without Qt: white and black as they are, clear, and the others from the
// palette's colour scheme when a widget draws them.
enum class MenuNamedColor {
    white,
    black,
    clear,
    accent,
    separator,
    pink,
    label,
    secondaryLabel,
    tertiaryLabel,
    green,
    orange,
    // The window's own background colour.
    windowBackground,
};

struct MenuGradientStop {
    MenuNamedColor color = MenuNamedColor::white;
    double opacity = 0;

    bool operator==(const MenuGradientStop&) const = default;
};

// A gradient from the top-leading to the bottom-trailing corner with evenly spaced stops, in order.
using MenuGradient = std::vector<MenuGradientStop>;

struct MenuShadow {
    double opacity = 0;  // of black
    double blurRadius = 0;
    double offsetX = 0;
    double offsetY = 0;  // downward

    bool operator==(const MenuShadow&) const = default;
};

struct MenuSurfaceStyle {
    static constexpr double surfaceRimWidth = 0.8;
    static constexpr double cardRimWidth = 0.7;
    static constexpr double cardPadding = 12;
    static constexpr double cardCornerRadius = 16;

    static MenuSurfaceMetrics metrics(MenuBarDisplayMode mode);
    static MenuGradient surfaceSheen(ColorScheme scheme);
    static MenuGradient surfaceRim(ColorScheme scheme);
    static MenuGradient cardSheen(ColorScheme scheme);
    static MenuGradient cardRim(ColorScheme scheme);
    static MenuShadow cardShadow(ColorScheme scheme);
};

}  // namespace quillora
