#include "settings/tabs/AppearanceTab.h"

#include "core/SuggestionSettingsModel.h"

namespace quillora {

MenuStyleSummary currentMenuStyleSummary(MenuBarDisplayMode mode)
{
    if (mode == MenuBarDisplayMode::detailed) {
        return {"Detailed", "Full control center with every runtime and context switch visible."};
    }
    return {"Compact", "Icon-first, with only status, power, current app, and Settings."};
}

AppearanceTabPresentation appearanceTabPresentation(const SuggestionSettingsModel& settings)
{
    const MenuBarDisplayMode mode = settings.menuBarDisplayMode.value();
    return {
        .theme = settings.appearanceTheme.value(),
        .menuStyle = mode,
        .currentStyle = currentMenuStyleSummary(mode),
        .showIndicator = settings.showIndicator.value(),
        .showAcceptHint = settings.showSuggestionHint.value(),
    };
}

void setShowIndicator(SuggestionSettingsModel& settings, bool shown)
{
    if (settings.showIndicator.value() == shown) {
        return;
    }
    settings.showIndicator.set(shown);
    settings.persistShowIndicator(shown);
}

}  // namespace quillora
