#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::platform {

// What is known of a running Linux process that can name its application, gathered from the
// process, its cgroup and its windows. Each source is absent when it does not answer.
struct LinuxProcessFacts {
    // The process is this program itself.
    bool isThisProcess = false;
    // GIO_LAUNCHED_DESKTOP_FILE of the process's environment (only read for the same user).
    std::optional<std::string> launchedDesktopFile;
    // The contents of /proc/<pid>/cgroup.
    std::optional<std::string> cgroup;
    // The application name of Flatpak's /.flatpak-info inside the process's sandbox.
    std::optional<std::string> flatpakApplication;
    // The window properties _GTK_APPLICATION_ID and _KDE_NET_WM_DESKTOP_FILE.
    std::optional<std::string> gtkApplicationId;
    std::optional<std::string> kdeDesktopFile;
    // The id of an installed desktop file whose StartupWMClass or file name matches WM_CLASS.
    std::optional<std::string> wmClassDesktopFile;
    // WM_CLASS: the instance and the class name.
    std::optional<std::string> wmClassInstance;
    std::optional<std::string> wmClassName;

    bool operator==(const LinuxProcessFacts&) const = default;
};

// The bundle identifier of a Linux application: the desktop-file id (or WM_CLASS) of the
// first source that answers, mapped through the program's one table of well-known Linux
// applications onto the identifiers that the rules, profiles and catalogue know them by.
class LinuxApplicationIdentity {
public:
    // `ownBundleIdentifier` is what this program's own process answers, whatever its windows
    // carry.
    explicit LinuxApplicationIdentity(std::string ownBundleIdentifier)
        : ownBundleIdentifier_(std::move(ownBundleIdentifier))
    {
    }

    const std::string& ownBundleIdentifier() const { return ownBundleIdentifier_; }

    // The identifier, mapped through the table; none when no source answers.
    std::optional<std::string> bundleIdentifier(const LinuxProcessFacts& facts) const;

    // The Linux identifier before the table: the desktop-file id of the first source that
    // answers, else WM_CLASS's class itself.
    static std::optional<std::string> linuxIdentifier(const LinuxProcessFacts& facts);
    // The application id of a systemd scope or service, or snap name, found in a cgroup file.
    static std::optional<std::string> cgroupApplicationId(std::string_view cgroup);
    // A desktop file's id from its path or id ("…/code.desktop" gives "code").
    static std::string desktopFileId(std::string_view pathOrId);

    // The identifier that a Linux identifier stands for: its row's, else itself.
    static std::string mapped(std::string_view linuxIdentifier);
    // Every Linux identifier whose row maps onto `bundleIdentifier`; the identifier itself
    // when no row does.
    static std::vector<std::string> linuxIdentifiers(std::string_view bundleIdentifier);

private:
    std::string ownBundleIdentifier_;
};

}  // namespace quillora::platform
