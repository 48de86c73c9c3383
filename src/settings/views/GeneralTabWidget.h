#pragma once

#include "settings/views/SettingsTabContent.h"

class QPushButton;

namespace quillora {

class SettingsLabel;
class SwitchToggle;

// The General tab: the "Launch at Login" switch with its status line, the version with the
// release notes and the manual update check, and the uninstall note.
class GeneralTabWidget final : public SettingsTabContent {
public:
    explicit GeneralTabWidget(Context context);

    void refresh() override;

    SwitchToggle* launchAtLoginSwitch() const { return launchAtLogin_; }
    SettingsLabel* launchAtLoginMessage() const { return message_; }
    SettingsLabel* versionValue() const { return version_; }
    QPushButton* whatsNewButton() const { return whatsNew_; }
    QPushButton* checkForUpdatesButton() const { return checkForUpdates_; }
    // Under "Check for Updates" while no check can run: why, and what to do instead.
    SettingsLabel* updateNote() const { return updateNote_; }
    SettingsLabel* uninstallNote() const { return uninstallNote_; }

private:
    SwitchToggle* launchAtLogin_;
    SettingsLabel* message_;
    SettingsLabel* version_;
    QPushButton* whatsNew_;
    QPushButton* checkForUpdates_;
    SettingsLabel* updateNote_;
    SettingsLabel* uninstallNote_;
};

}  // namespace quillora
