#pragma once

#include <QColor>

#include "menubar/MenuBarStatus.h"
#include "menubar/MenuSurfaceStyle.h"
#include "overlay/ColorScheme.h"

class QPalette;

namespace quillora {

// The named colours of the menu-bar and onboarding views, each with a light and a dark value.
// The colour scheme is the palette's (dark when its window colour is dark), so the
// application's appearance setting reaches every view through the palette; the accent is the
// palette's highlight and the window background its window colour.
enum class MenuColor {
    accent,
    green,
    orange,
    red,
    pink,
    label,
    secondaryLabel,
    tertiaryLabel,
    separator,
    windowBackground,
};

struct MenuColors {
    // Linux has no backdrop blur: the material layer is the window colour at this opacity.
    static constexpr double materialOpacity = 0.92;

    static QColor color(MenuColor name, const QPalette& palette);
    // The colour at `opacity` times its own alpha.
    static QColor color(MenuColor name, const QPalette& palette, double opacity);
    static QColor color(MenuNamedColor name, const QPalette& palette, double opacity);
    static QColor color(MenuBarStatusColorRole role, const QPalette& palette);

    // An opacity pair of the views, "light / dark", for the palette's colour scheme.
    static double opacity(const QPalette& palette, double light, double dark);
    // The palettes of the two schemes, on the Fusion style.
    static QPalette palette(ColorScheme scheme);
};

}  // namespace quillora
