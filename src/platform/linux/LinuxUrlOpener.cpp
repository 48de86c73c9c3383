#include "platform/linux/LinuxUrlOpener.h"

#include "foundation/DebugLog.h"
#include "foundation/URLComponents.h"

#include <gio/gio.h>

#include <QDesktopServices>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <utility>

namespace quillora::platform {

namespace {

constexpr std::string_view settingsScheme = "x-apple.systempreferences:";

// The settings panels of each desktop for the system settings links the application opens.
// An empty program means the desktop has no such panel.
struct SettingsPanel {
    std::string_view url;
    std::array<std::string_view, 2> gnome;
    std::array<std::string_view, 2> kde;
};

constexpr std::array<SettingsPanel, 4> settingsPanels{{
    {"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
     {"gnome-control-center", "universal-access"},
     {"systemsettings", "kcm_access"}},
    {"x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent", {}, {}},
    {"x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture", {}, {}},
    {"x-apple.systempreferences:com.apple.Keyboard-Settings.extension",
     {"gnome-control-center", "keyboard"},
     {"systemsettings", "kcm_keyboard"}},
}};

bool isSettingsLink(std::string_view url)
{
    if (url.size() < settingsScheme.size()) {
        return false;
    }
    for (std::size_t index = 0; index < settingsScheme.size(); ++index) {
        if (std::tolower(static_cast<unsigned char>(url[index])) != settingsScheme[index]) {
            return false;
        }
    }
    return true;
}

bool startDetached(const std::vector<std::string>& arguments)
{
    QStringList rest;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        rest.append(QString::fromStdString(arguments[index]));
    }
    return QProcess::startDetached(QString::fromStdString(arguments.front()), rest);
}

bool openWithDesktopServices(const std::string& url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

std::string environmentDesktop()
{
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    return value != nullptr ? value : "";
}

// A file manager started by the call (D-Bus activation) may take seconds to answer; nothing
// waits for it meanwhile.
constexpr int showItemsTimeoutMilliseconds = 10'000;

}  // namespace

bool LinuxUrlOpener::showItemsOnSessionBus(const std::string& uri, std::function<void()> whenRefused)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (connection == nullptr) {
        g_clear_error(&error);
        return false;
    }
    const char* uris[] = {uri.c_str(), nullptr};
    g_dbus_connection_call(
        connection, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, showItemsTimeoutMilliseconds,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::function<void()>> refused(static_cast<std::function<void()>*>(data));
            GError* callError = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &callError);
            if (reply != nullptr) {
                g_variant_unref(reply);
                return;
            }
            if (foundation::isDebugLogEnabled()) {
                foundation::writeDebugLine(std::string("[UrlOpener] No file manager showed the file: ") +
                                           callError->message);
            }
            g_clear_error(&callError);
            if (*refused) {
                (*refused)();
            }
        },
        new std::function<void()>(std::move(whenRefused)));
    g_object_unref(connection);
    return true;
}

bool LinuxUrlOpener::revealFile(const std::filesystem::path& file)
{
    // Without a file manager on the bus, its folder is opened instead, once the bus said so.
    if (showItemsOnSessionBus(
            foundation::fileURL(file.string()),
            [opener = desktopOpener_, folder = foundation::fileURL(file.parent_path().string())] { opener(folder); })) {
        return true;
    }
    return UrlOpener::revealFile(file);
}

LinuxUrlOpener::LinuxUrlOpener() : LinuxUrlOpener(environmentDesktop(), startDetached, openWithDesktopServices) {}

LinuxUrlOpener::LinuxUrlOpener(std::string currentDesktop, Launcher launcher, DesktopOpener desktopOpener)
    : currentDesktop_(std::move(currentDesktop)), launcher_(std::move(launcher)),
      desktopOpener_(std::move(desktopOpener))
{
}

std::vector<std::string> LinuxUrlOpener::settingsCommand(std::string_view url, std::string_view currentDesktop)
{
    const bool gnome = currentDesktop.find("GNOME") != std::string_view::npos;
    const bool kde = !gnome && currentDesktop.find("KDE") != std::string_view::npos;
    for (const SettingsPanel& panel : settingsPanels) {
        if (panel.url != url) {
            continue;
        }
        const std::array<std::string_view, 2>* command = gnome ? &panel.gnome : kde ? &panel.kde : nullptr;
        if (command == nullptr || command->front().empty()) {
            return {};
        }
        return {std::string(command->at(0)), std::string(command->at(1))};
    }
    return {};
}

bool LinuxUrlOpener::open(const std::string& url)
{
    if (!isSettingsLink(url)) {
        return desktopOpener_(url);
    }
    const std::vector<std::string> command = settingsCommand(url, currentDesktop_);
    if (command.empty()) {
        return false;
    }
    if (!launcher_(command)) {
        if (foundation::isDebugLogEnabled()) {
            foundation::writeDebugLine("[UrlOpener] Could not start " + command.front() + " to open " + url);
        }
        return false;
    }
    return true;
}

}  // namespace quillora::platform
