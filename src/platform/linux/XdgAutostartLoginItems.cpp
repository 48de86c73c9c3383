#include "platform/linux/XdgAutostartLoginItems.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <system_error>

#include "foundation/Files.h"

namespace quillora::platform {

namespace fs = std::filesystem;

namespace {

// The values that hold an entry back from starting, in its main group.
bool isSwitchedOff(std::istream& entry)
{
    bool inMainGroup = false;
    for (std::string line; std::getline(entry, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (inMainGroup && (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")) {
            return true;
        }
    }
    return false;
}

}  // namespace

XdgAutostartLoginItems::XdgAutostartLoginItems(std::string bundleIdentifier, std::optional<std::string> programPath)
    : bundleIdentifier_(std::move(bundleIdentifier)), programPath_(std::move(programPath))
{
}

fs::path XdgAutostartLoginItems::entryPath() const
{
    return foundation::files::configurationDirectory() / "autostart" / (bundleIdentifier_ + ".desktop");
}

bool XdgAutostartLoginItems::programExists() const
{
    std::error_code error;
    return programPath_ && fs::is_regular_file(*programPath_, error);
}

LoginItemStatus XdgAutostartLoginItems::status()
{
    if (!programExists()) {
        return LoginItemStatus::notFound;
    }
    const fs::path path = entryPath();
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) {
        // A missing folder, or a file where the folder belongs, holds no entry either.
        const bool absent = !error || error == std::errc::no_such_file_or_directory ||
                            error == std::errc::not_a_directory;
        return absent ? LoginItemStatus::notRegistered : LoginItemStatus::unknown;
    }
    std::ifstream entry(path);
    if (!entry || fs::is_directory(path, error)) {
        return LoginItemStatus::unknown;
    }
    return isSwitchedOff(entry) ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
}

std::string XdgAutostartLoginItems::execValue(const std::string& programPath)
{
    // The argument in double quotes, with the four characters the quoting reserves escaped
    // and "%" doubled so that it is no field code ...
    std::string quoted = "\"";
    for (const char character : programPath) {
        if (character == '"' || character == '`' || character == '$' || character == '\\') {
            quoted += '\\';
        }
        quoted += character;
        if (character == '%') {
            quoted += '%';
        }
    }
    quoted += '"';
    // ... then escaped as a string value, whose rules are undone first when it is read.
    std::string value;
    for (const char character : quoted) {
        switch (character) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += character;
        }
    }
    return value;
}

void XdgAutostartLoginItems::registerItem()
{
    if (!programExists()) {
        throw LoginItemError("The program to open at login cannot be found.");
    }
    const fs::path path = entryPath();
    const std::string contents = "[Desktop Entry]\nType=Application\nName=Quillora\nExec=" + execValue(*programPath_) +
                                 "\nX-GNOME-Autostart-enabled=true\n";
    try {
        foundation::files::createDirectories(path.parent_path());
        foundation::files::writeFileAtomically(
            path, std::span(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()));
    } catch (const std::exception& error) {
        throw LoginItemError(error.what());
    }
}

void XdgAutostartLoginItems::unregisterItem()
{
    const fs::path path = entryPath();
    std::error_code error;
    fs::remove(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        throw LoginItemError("Could not remove " + path.string() + ": " + error.message());
    }
}

}  // namespace quillora::platform
