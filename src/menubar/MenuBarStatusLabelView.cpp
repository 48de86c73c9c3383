#include "menubar/MenuBarStatusLabelView.h"

#include "core/SuggestionSettingsModel.h"
#include "focus/MenuBarStatusText.h"

namespace quillora {

MenuBarStatusLabelView::MenuBarStatusLabelView(MenuBarStatusSources sources)
    : sources_(sources), refresh_([this] {
          if (onRefresh_) {
              onRefresh_();
          }
      })
{
    const SuggestionSettingsModel& settings = sources_.suggestionSettings;
    refresh_.observe(settings.isGloballyEnabled.publisher());
    refresh_.observe(settings.selectedEngine.publisher());
    refresh_.observe(settings.selectedHybridCloudProvider.publisher());
    refresh_.observe(settings.cloudKeyTestResults.publisher());
    refresh_.observe(settings.menuBarDisplayMode.publisher());
    refresh_.observe(sources_.accessibilityGranted.publisher());
    refresh_.observe(sources_.inputMonitoringGranted.publisher());
    refresh_.observe(sources_.availableModels.publisher());
    refresh_.observe(sources_.runtimeState.publisher());
    refresh_.observe(sources_.foundationModelAvailability.publisher());
}

MenuBarStatus MenuBarStatusLabelView::status() const { return menuBarStatusMessage(sources_); }

MenuBarStatusLabelContent MenuBarStatusLabelView::content() const
{
    const MenuBarDisplayMode mode = sources_.suggestionSettings.menuBarDisplayMode.value();
    if (mode != MenuBarDisplayMode::detailed) {
        return {.mode = mode};
    }
    const MenuBarStatus current = status();
    return {.mode = mode,
            .badge = MenuBarStatusBadge{statusWord(current.kind), colorRole(current.kind)},
            .tooltip = current.kind == MenuBarStatusKind::ready ? std::string("Quillora is ready.")
                                                                : compactMenuBarStatusText(current.message)};
}

}  // namespace quillora
