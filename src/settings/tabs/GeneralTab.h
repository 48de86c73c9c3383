#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/LaunchAtLoginState.h"
#include "menubar/MenuBarStatus.h"

namespace quillora {

class LaunchAtLoginService;

// The "General", "Updates" and "Uninstall" sections of the General tab.
struct GeneralTab {
    static constexpr std::string_view launchAtLoginLabel = "Launch at Login";
    static constexpr std::string_view requiresApprovalMessage =
        "macOS requires approval for this login item in System Settings.";

    static constexpr std::string_view versionLabel = "Version";
    static constexpr std::string_view releaseNotesLabel = "Release Notes";
    static constexpr std::string_view whatsNewButton = "What's New";
    static constexpr std::string_view softwareUpdateLabel = "Software Update";
    // Always enabled: whether a check can run now is the update manager's to decide and report.
    static constexpr std::string_view checkForUpdatesButton = "Check for Updates";

    static constexpr std::string_view uninstallNote =
        "Drag Quillora.app from Applications to the Trash. To remove leftover data, also delete ~/Library/Application "
        "Support/Quillora. Privacy permissions can only be revoked in System Settings \u2192 Privacy & Security.";
};

// The switch is on only for a registered, approved login item.
bool isLaunchAtLoginOn(const LaunchAtLoginState& state);

// The line under the switch: the last error, else the approval request, else the reason opening
// at login is unavailable; none otherwise.
std::optional<std::string> launchAtLoginMessage(const LaunchAtLoginState& state,
                                                const std::optional<std::string>& lastErrorMessage);

// Red for an error, orange for the approval request, secondary otherwise.
MenuBarStatusColorRole launchAtLoginMessageColor(const LaunchAtLoginState& state,
                                                 const std::optional<std::string>& lastErrorMessage);

// What the "Launch at Login" row shows; follows the service's published values.
struct LaunchAtLoginRow {
    bool isOn = false;
    bool isEnabled = true;
    std::optional<std::string> message;
    MenuBarStatusColorRole messageColor = MenuBarStatusColorRole::secondary;

    bool operator==(const LaunchAtLoginRow&) const = default;
};

LaunchAtLoginRow launchAtLoginRow(const LaunchAtLoginState& state, const std::optional<std::string>& lastErrorMessage);
LaunchAtLoginRow launchAtLoginRow(const LaunchAtLoginService& service);

}  // namespace quillora
