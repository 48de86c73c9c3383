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

// The symbol of the tab's sidebar row and header.
constexpr std::string_view systemImage(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return "gearshape";
    case SettingsTab::completion: return "text.cursor";
    case SettingsTab::personalization: return "person.text.rectangle";
    case SettingsTab::apps: return "square.grid.2x2";
    case SettingsTab::models: return "cpu";
    case SettingsTab::appearance: return "paintpalette";
    case SettingsTab::statistics: return "chart.bar";
    case SettingsTab::diagnostics: return "waveform.path.ecg";
    }
    return {};
}

constexpr std::string_view title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return "General";
    case SettingsTab::completion: return "Completion";
    case SettingsTab::personalization: return "Personalization";
    case SettingsTab::apps: return "Apps";
    case SettingsTab::models: return "Models";
    case SettingsTab::appearance: return "Appearance";
    case SettingsTab::statistics: return "Statistics";
    case SettingsTab::diagnostics: return "Diagnostics";
    }
    return {};
}

// The line under the tab's title and the tooltip of its sidebar row. The statistics one starts
// in lower case and is shown so.
constexpr std::string_view subtitle(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general: return "Launch guide, updates, and global status";
    case SettingsTab::completion: return "Autocomplete behavior, assists, and accept shortcuts";
    case SettingsTab::personalization: return "Length, language, profile, dictionary, and local memory";
    case SettingsTab::apps: return "Compatibility, disabled apps, and custom app profiles";
    case SettingsTab::models: return "Engine, local models, provider keys, and model IDs";
    case SettingsTab::appearance: return "Theme, menu style, overlay hint, and ghost text";
    case SettingsTab::statistics: return "aggregate local words accepted, keystrokes saved, and per-app usage";
    case SettingsTab::diagnostics: return "Permissions, runtime, compatibility, timing, and support reports";
    }
    return {};
}

}  // namespace quillora
