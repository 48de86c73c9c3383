#pragma once

#include <span>
#include <string_view>

#include "core/SettingsTab.h"

namespace quillora {

// The sidebar column's widths in points.
struct SettingsSidebarWidth {
    static constexpr double minimum = 176;
    static constexpr double ideal = 190;
    static constexpr double maximum = 220;
};

// The smallest content size of the settings window, in points.
struct SettingsMinimumSize {
    static constexpr double width = 780;
    static constexpr double height = 560;
};

// The section headers of a tab's form, in the order shown. Every tab shows all of its sections,
// always; what a section shows inside is its own business.
std::span<const std::string_view> settingsSectionHeaders(SettingsTab tab);

}  // namespace quillora
