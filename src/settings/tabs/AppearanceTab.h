#pragma once

#include <array>
#include <string_view>

#include "core/MenuBarDisplayMode.h"
#include "core/QuilloraAppearanceTheme.h"

namespace quillora {

class SuggestionSettingsModel;

// One choice of a segmented picker.
template <class Value>
struct SegmentedOption {
    std::string_view label;
    Value value;
};

// The "Theme", "Menu Bar" and "Overlay" sections of the Appearance tab. Every control shows the
// settings store's current value, so a change made elsewhere (the menu-bar popover) shows at
// once; no control is ever disabled or hidden.
struct AppearanceTab {
    static constexpr std::string_view themePickerTitle = "Appearance";
    static constexpr std::array<SegmentedOption<QuilloraAppearanceTheme>, 3> themeOptions{{
        {"System", QuilloraAppearanceTheme::system},
        {"Light", QuilloraAppearanceTheme::light},
        {"Dark", QuilloraAppearanceTheme::dark},
    }};
    static constexpr std::string_view themeCaption =
        "Follows the desktop's light or dark style when System is selected. Its animation setting still applies.";

    static constexpr std::string_view menuStylePickerTitle = "Menu Style";
    static constexpr std::array<SegmentedOption<MenuBarDisplayMode>, 2> menuStyleOptions{{
        {"Compact", MenuBarDisplayMode::minimal},
        {"Detailed", MenuBarDisplayMode::detailed},
    }};
    static constexpr std::string_view currentStyleLabel = "Current Style";
    static constexpr std::string_view menuStyleCaption =
        "Compact keeps the tray menu short. Detailed shows every local control in it.";

    static constexpr std::string_view showIndicatorLabel = "Show Indicator";
    static constexpr std::string_view showAcceptHintLabel = "Show Accept Hint";
    static constexpr std::string_view overlayCaption =
        "Ghost text stays attached to the caret. The hint can be hidden for a minimal writing surface while keeping "
        "the accept shortcut active.";
};

// The value side of the "Current Style" row: the mode's name over its description.
struct MenuStyleSummary {
    std::string_view name;
    std::string_view description;

    bool operator==(const MenuStyleSummary&) const = default;
};

MenuStyleSummary currentMenuStyleSummary(MenuBarDisplayMode mode);

// What the Appearance tab's controls show.
struct AppearanceTabPresentation {
    QuilloraAppearanceTheme theme = QuilloraAppearanceTheme::system;
    MenuBarDisplayMode menuStyle = MenuBarDisplayMode::detailed;
    MenuStyleSummary currentStyle;
    bool showIndicator = false;
    bool showAcceptHint = false;

    bool operator==(const AppearanceTabPresentation&) const = default;
};

AppearanceTabPresentation appearanceTabPresentation(const SuggestionSettingsModel& settings);

// The "Show Indicator" switch: publishes and stores a changed value; an unchanged one writes
// nothing.
void setShowIndicator(SuggestionSettingsModel& settings, bool shown);

}  // namespace quillora
