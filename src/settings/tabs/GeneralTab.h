#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/LaunchAtLoginState.h"
#include "menubar/MenuBarStatus.h"

namespace quillora {

class AppUpdateManager;
class LaunchAtLoginService;

// The "General", "Updates" and "Uninstall" sections of the General tab.
struct GeneralTab {
    static constexpr std::string_view launchAtLoginLabel = "Launch at Login";
    static constexpr std::string_view requiresApprovalMessage =
        "The desktop requires approval for this autostart entry in its settings.";

    static constexpr std::string_view versionLabel = "Version";
    static constexpr std::string_view releaseNotesLabel = "Release Notes";
    static constexpr std::string_view whatsNewButton = "What's New";
    static constexpr std::string_view softwareUpdateLabel = "Software Update";
    static constexpr std::string_view checkForUpdatesButton = "Check for Updates";

    // The uninstall text; uninstallNoteText fills in the places named in braces.
    static constexpr std::string_view uninstallNote =
        "Quit Quillora, then delete the program ({program}) and its autostart entry ({autostart}). To remove "
        "leftover data, also delete {data}, {configuration} and {cache}, and its keyring items: secret-tool clear "
        "service {keyring}. Accessibility stays on; turn it off in the desktop's settings if nothing else needs it.";
};

// Where this build keeps what the uninstall text tells the user to remove.
struct UninstallLocations {
    std::string program;
    std::string autostartEntry;
    std::string dataFolder;
    std::string configurationFolder;
    std::string cacheFolder;
    std::string keyringService;

    bool operator==(const UninstallLocations&) const = default;

    // The running program, its XDG autostart entry, the Quillora folders under the XDG data,
    // configuration and cache folders, and the keyring service of its secrets; paths in the home
    // folder are written from "~".
    static UninstallLocations current();
};

// GeneralTab::uninstallNote with `locations` in its places.
std::string uninstallNoteText(const UninstallLocations& locations);

// The switch is on only for a registered, approved login item.
bool isLaunchAtLoginOn(const LaunchAtLoginState& state);

// The line under the switch: the last error, else the approval request, else the reason opening
// at login is unavailable; none otherwise.
std::optional<std::string> launchAtLoginMessage(const LaunchAtLoginState& state,
                                                const std::optional<std::string>& lastErrorMessage);

// Red for an error, orange for the approval request, secondary otherwise.
MenuBarStatusColorRole launchAtLoginMessageColor(const LaunchAtLoginState& state,
                                                 const std::optional<std::string>& lastErrorMessage);

// What the "Software Update" row shows: "Check for Updates" is enabled exactly when the tray
// menu's is (the updater started), and otherwise the reason and what to do stand under it.
struct SoftwareUpdateRow {
    bool isEnabled = false;
    std::optional<std::string> note;

    bool operator==(const SoftwareUpdateRow&) const = default;
};

SoftwareUpdateRow softwareUpdateRow(const AppUpdateManager* manager);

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
