#pragma once

#include <optional>

#include "core/QuilloraAppearanceTheme.h"
#include "menubar/MenuSurfaceStyle.h"
#include "overlay/ColorScheme.h"

namespace quillora {

// The scheme the application's windows are drawn in: the system's for System, else the chosen
// one. Worked out afresh on every refresh, so a change of either shows at once.
ColorScheme effectiveColorScheme(QuilloraAppearanceTheme theme, ColorScheme systemScheme);

// What the settings window paints behind and over its content, back to front.
struct SettingsWindowDecoration {
    static constexpr double borderWidth = 0.8;

    // The base is the opaque window colour (Reduce Transparency) or clear.
    bool opaqueBase = false;
    // The window colour at this opacity over the translucent material; none when the base is
    // opaque, and then no material shows.
    std::optional<double> translucentLayerOpacity;
    // White, accent, black from the top-leading to the bottom-trailing corner.
    MenuGradient background;
    // The outline over the content: white, then the separator colour.
    MenuGradient border;

    bool operator==(const SettingsWindowDecoration&) const = default;
};

SettingsWindowDecoration settingsWindowDecoration(ColorScheme effectiveScheme, bool reduceTransparency);

}  // namespace quillora
