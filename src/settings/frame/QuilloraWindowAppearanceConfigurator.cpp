#include "settings/frame/QuilloraWindowAppearanceConfigurator.h"

namespace quillora {

std::optional<platform::WindowAppearanceName> QuilloraWindowAppearanceConfigurator::windowAppearance(
    QuilloraAppearanceTheme theme)
{
    switch (theme) {
    case QuilloraAppearanceTheme::system: return std::nullopt;
    case QuilloraAppearanceTheme::light: return platform::WindowAppearanceName::light;
    case QuilloraAppearanceTheme::dark: return platform::WindowAppearanceName::dark;
    }
    return std::nullopt;
}

void QuilloraWindowAppearanceConfigurator::apply(std::optional<std::uint64_t> window) const
{
    if (!window) {
        return;
    }
    platform::WindowAppearance::shared().setAppearance(*window, windowAppearance(theme));
}

}  // namespace quillora
