#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// The sections of the settings window, in the order they appear; identified by the case name.
enum class SettingsTab {
    general,
    completion,
    personalization,
    apps,
    models,
    appearance,
    statistics,
    diagnostics,
};

template <>
inline constexpr std::array<SettingsTab, 8> allCases<SettingsTab>{
    SettingsTab::general, SettingsTab::completion, SettingsTab::personalization, SettingsTab::apps,
    SettingsTab::models,  SettingsTab::appearance, SettingsTab::statistics,      SettingsTab::diagnostics,
};

constexpr std::string_view toRawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return "general";
    case SettingsTab::completion: return "completion";
    case SettingsTab::personalization: return "personalization";
    case SettingsTab::apps: return "apps";
    case SettingsTab::models: return "models";
    case SettingsTab::appearance: return "appearance";
    case SettingsTab::statistics: return "statistics";
    case SettingsTab::diagnostics: return "diagnostics";
    }
    return {};
}

}  // namespace quillora
