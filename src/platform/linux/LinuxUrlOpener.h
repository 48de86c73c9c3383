#pragma once

#include "platform/UrlOpener.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::platform {

// Opens URLs on a Linux desktop. The system settings links ("x-apple.systempreferences:...")
// go through one fixed table onto the desktop's own settings panels: GNOME's Settings or KDE's
// System Settings, chosen by $XDG_CURRENT_DESKTOP, each started from a fixed argument vector
// and never through a shell. A link without a panel on this desktop (the Input Monitoring and
// Screen Recording lists, which an X11 session does not have) starts nothing and answers false.
// Every other URL goes to the desktop services (xdg-open's handlers).
//
// A file is revealed through the session bus's file manager interface
// (org.freedesktop.FileManager1.ShowItems with the file's URI), which selects it in the file
// manager; where no file manager answers, its folder is opened instead. Nothing waits for the
// file manager: its answer comes through GLib's default main context.
//
// Main thread only; needs a QGuiApplication for the desktop services.
class LinuxUrlOpener final : public UrlOpener {
public:
    // Starts a program from an argument vector (the program first) without waiting for it;
    // false when it could not be started.
    using Launcher = std::function<bool(const std::vector<std::string>& arguments)>;
    // Hands a URL to the desktop services; false when they could not open it.
    using DesktopOpener = std::function<bool(const std::string& url)>;

    // The session's desktop, programs started detached and Qt's desktop services.
    LinuxUrlOpener();
    // For tests: the desktop's name as $XDG_CURRENT_DESKTOP gives it and the two ways out.
    LinuxUrlOpener(std::string currentDesktop, Launcher launcher, DesktopOpener desktopOpener);

    bool open(const std::string& url) override;
    bool revealFile(const std::filesystem::path& file) override;

    // Asks the session bus's file manager to show the item of `uri` without waiting for it;
    // false when there is no session bus. `whenRefused` runs later, from GLib's default main
    // context, when no file manager answered or it answered with an error.
    static bool showItemsOnSessionBus(const std::string& uri, std::function<void()> whenRefused);

    // The argument vector that opens a settings link on a desktop; empty when that desktop has
    // no panel for it or the link is unknown.
    static std::vector<std::string> settingsCommand(std::string_view url, std::string_view currentDesktop);

private:
    std::string currentDesktop_;
    Launcher launcher_;
    DesktopOpener desktopOpener_;
};

}  // namespace quillora::platform
