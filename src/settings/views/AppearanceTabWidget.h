#pragma once

#include "settings/views/SettingsTabContent.h"

namespace quillora {

class SettingsSegmentedPicker;
class SettingsTwoLineValue;
class SwitchToggle;

// The Appearance tab: the theme picker, the menu style picker with the current style, and the
// overlay's two switches, each with its caption. Every control shows the settings store's value
// and is never disabled.
class AppearanceTabWidget final : public SettingsTabContent {
public:
    explicit AppearanceTabWidget(Context context);

    void refresh() override;

    SettingsSegmentedPicker* themePicker() const { return theme_; }
    SettingsSegmentedPicker* menuStylePicker() const { return menuStyle_; }
    SettingsTwoLineValue* currentStyle() const { return currentStyle_; }
    SwitchToggle* showIndicatorSwitch() const { return showIndicator_; }
    SwitchToggle* showAcceptHintSwitch() const { return showAcceptHint_; }

private:
    SettingsSegmentedPicker* theme_;
    SettingsSegmentedPicker* menuStyle_;
    SettingsTwoLineValue* currentStyle_;
    SwitchToggle* showIndicator_;
    SwitchToggle* showAcceptHint_;
};

}  // namespace quillora
