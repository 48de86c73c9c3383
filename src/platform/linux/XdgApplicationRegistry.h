#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ApplicationRegistry.h"

namespace quillora::platform {

// How Linux application ids (desktop-file ids) relate to the identifiers that rules and profiles
// use: the program's table of well-known applications, in both directions. An empty function
// stands for the identity.
struct ApplicationIdentifierMapping {
    // The identifier a desktop-file id stands for.
    std::function<std::string(std::string_view desktopFileId)> bundleIdentifier;
    // Every desktop-file id that stands for the identifier.
    std::function<std::vector<std::string>(std::string_view bundleIdentifier)> desktopFileIds;
};

// The installed applications of an XDG desktop: the desktop entries directly in the
// "applications" folders of XDG_DATA_HOME and XDG_DATA_DIRS (read from the environment at each
// call). Entries hidden from menus (NoDisplay, Hidden) are left out, and a desktop-file id
// counts only in the first folder that has it, so the user's copy shadows the system's.
class XdgApplicationRegistry final : public ApplicationRegistry {
public:
    // What a desktop entry's "[Desktop Entry]" group says of an application.
    struct DesktopEntry {
        std::optional<std::string> localizedName;
        std::optional<std::string> name;
        std::optional<std::string> icon;
        bool isShown = true;

        bool operator==(const DesktopEntry&) const = default;
    };

    // Larger files are not desktop entries.
    static constexpr std::size_t maximumEntrySize = 1024 * 1024;

    explicit XdgApplicationRegistry(ApplicationIdentifierMapping mapping = {}) : mapping_(std::move(mapping)) {}

    std::vector<std::string> searchRoots() override;
    std::vector<InstalledApplication> installedApplications() override;
    std::optional<InstalledApplication> application(std::string_view bundleIdentifier) override;

    // The entry of an application (Type=Application), its name localized for `localeIdentifier`
    // ("de_CH"); none for anything that is not a valid desktop entry: invalid UTF-8, a NUL
    // byte, a line that is neither a comment, a group header nor a key=value pair, or no
    // "[Desktop Entry]" group.
    static std::optional<DesktopEntry> parseDesktopEntry(std::string_view contents, std::string_view localeIdentifier);
    // A value with its escapes (\s \n \t \r \\) decoded; other backslashes are kept.
    static std::string decodedValue(std::string_view value);

private:
    std::vector<std::filesystem::path> roots() const;
    std::optional<InstalledApplication> readApplication(const std::filesystem::path& file,
                                                        const std::string& desktopFileId) const;
    std::string mappedIdentifier(std::string_view desktopFileId) const;

    ApplicationIdentifierMapping mapping_;
};

}  // namespace quillora::platform
