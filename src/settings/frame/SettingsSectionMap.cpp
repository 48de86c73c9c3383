#include "settings/frame/SettingsSectionMap.h"

#include <array>

namespace quillora {

std::span<const std::string_view> settingsSectionHeaders(SettingsTab tab)
{
    static constexpr std::array<std::string_view, 3> general{"General", "Updates", "Uninstall"};
    static constexpr std::array<std::string_view, 2> completion{"Autocomplete", "Accept Suggestions Shortcuts"};
    static constexpr std::array<std::string_view, 3> personalization{"Personalization", "Profile",
                                                                     "Dictionary & Memory"};
    static constexpr std::array<std::string_view, 2> apps{"Disabled Apps", "App Profiles"};
    // Local models come before the provider keys.
    static constexpr std::array<std::string_view, 3> models{"Engine", "Local Models", "Cloud API Keys"};
    static constexpr std::array<std::string_view, 3> appearance{"Theme", "Tray Menu", "Overlay"};
    static constexpr std::array<std::string_view, 1> statistics{"Statistics"};
    static constexpr std::array<std::string_view, 1> diagnostics{"Diagnostics & Support"};
    switch (tab) {
    case SettingsTab::general: return general;
    case SettingsTab::completion: return completion;
    case SettingsTab::personalization: return personalization;
    case SettingsTab::apps: return apps;
    case SettingsTab::models: return models;
    case SettingsTab::appearance: return appearance;
    case SettingsTab::statistics: return statistics;
    case SettingsTab::diagnostics: return diagnostics;
    }
    return {};
}

}  // namespace quillora
