#include "settings/frame/SettingsWindowDecoration.h"

namespace quillora {

ColorScheme effectiveColorScheme(QuilloraAppearanceTheme theme, ColorScheme systemScheme)
{
    switch (theme) {
    case QuilloraAppearanceTheme::system: return systemScheme;
    case QuilloraAppearanceTheme::light: return ColorScheme::light;
    case QuilloraAppearanceTheme::dark: return ColorScheme::dark;
    }
    return systemScheme;
}

SettingsWindowDecoration settingsWindowDecoration(ColorScheme effectiveScheme, bool reduceTransparency)
{
    const bool dark = effectiveScheme == ColorScheme::dark;
    SettingsWindowDecoration decoration;
    decoration.opaqueBase = reduceTransparency;
    if (!reduceTransparency) {
        decoration.translucentLayerOpacity = 0.12;
    }
    decoration.background = {
        {MenuNamedColor::white, dark ? 0.08 : 0.22},
        {MenuNamedColor::accent, dark ? 0.05 : 0.03},
        {MenuNamedColor::black, dark ? 0.08 : 0.01},
    };
    decoration.border = {
        {MenuNamedColor::white, dark ? 0.2 : 0.45},
        {MenuNamedColor::separator, dark ? 0.12 : 0.2},
    };
    return decoration;
}

}  // namespace quillora
