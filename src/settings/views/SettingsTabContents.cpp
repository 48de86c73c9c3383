#include "settings/views/SettingsTabContent.h"

#include "settings/views/AppearanceTabWidget.h"
#include "settings/views/AppsTabWidget.h"
#include "settings/views/CompletionTabWidget.h"
#include "settings/views/DiagnosticsTabWidget.h"
#include "settings/views/GeneralTabWidget.h"
#include "settings/views/ModelsTabWidget.h"
#include "settings/views/PersonalizationTabWidget.h"
#include "settings/views/StatisticsTabWidget.h"

namespace quillora {

// One case per tab, each returning its own content; a tab whose content is not built yet
// shows its headers over empty cards.
std::unique_ptr<SettingsTabContent> makeSettingsTabContent(SettingsTab tab, SettingsTabContent::Context context)
{
    switch (tab) {
    case SettingsTab::general: return std::make_unique<GeneralTabWidget>(std::move(context));
    case SettingsTab::completion: return std::make_unique<CompletionTabWidget>(std::move(context));
    case SettingsTab::personalization: return std::make_unique<PersonalizationTabWidget>(std::move(context));
    case SettingsTab::apps: return std::make_unique<AppsTabWidget>(std::move(context));
    case SettingsTab::models: return std::make_unique<ModelsTabWidget>(std::move(context));
    case SettingsTab::appearance: return std::make_unique<AppearanceTabWidget>(std::move(context));
    case SettingsTab::statistics: return std::make_unique<StatisticsTabWidget>(std::move(context));
    case SettingsTab::diagnostics: return std::make_unique<DiagnosticsTabWidget>(std::move(context));
    }
    return nullptr;
}

}  // namespace quillora
