#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/LoginItems.h"

namespace quillora::platform {

// The login item as an XDG autostart entry, `$XDG_CONFIG_HOME/autostart/<bundle identifier>.desktop`,
// which the desktop session starts at login:
//
//     [Desktop Entry]
//     Type=Application
//     Name=Quillora
//     Exec="<program path>"
//     X-GNOME-Autostart-enabled=true
//
// The entry is enabled while it exists and is neither hidden ("Hidden=true") nor switched off
// ("X-GNOME-Autostart-enabled=false"), as the session reads it; the folder is read afresh at
// each call. The program path is quoted by the Desktop Entry rules, so any path comes back
// whole. Registration replaces the entry atomically.
class XdgAutostartLoginItems final : public LoginItems {
public:
    // `programPath` is the program to start (ApplicationBundle::main().bundlePath); none when
    // it cannot be determined.
    XdgAutostartLoginItems(std::string bundleIdentifier, std::optional<std::string> programPath);

    LoginItemStatus status() override;
    void registerItem() override;
    void unregisterItem() override;

    std::filesystem::path entryPath() const;

    // The Exec value that starts `programPath` with no arguments.
    static std::string execValue(const std::string& programPath);

private:
    bool programExists() const;

    const std::string bundleIdentifier_;
    const std::optional<std::string> programPath_;
};

}  // namespace quillora::platform
