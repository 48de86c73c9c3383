#include "platform/linux/XdgApplicationRegistry.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "foundation/Files.h"
#include "foundation/Utf8.h"
#include "platform/Locale.h"

namespace quillora::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view desktopSuffix = ".desktop";

std::string_view trimmedBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The whole file, or none when it cannot be read or is too large to be a desktop entry.
std::optional<std::string> readEntryFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string contents(XdgApplicationRegistry::maximumEntrySize + 1, '\0');
    file.read(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (file.bad()) {
        return std::nullopt;
    }
    const auto count = static_cast<std::size_t>(file.gcount());
    if (count > XdgApplicationRegistry::maximumEntrySize) {
        return std::nullopt;
    }
    contents.resize(count);
    return contents;
}

// A desktop-file id never names a path of its own.
bool isSafeDesktopFileId(std::string_view id)
{
    return !id.empty() && id.front() != '.' && id.find('/') == std::string_view::npos &&
           id.find("..") == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

bool isDesktopEntryName(const std::string& name)
{
    return name.size() > desktopSuffix.size() && name.front() != '.' && name.ends_with(desktopSuffix);
}

}  // namespace

std::string XdgApplicationRegistry::decodedValue(std::string_view value)
{
    std::string decoded;
    decoded.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            decoded.push_back(value[i]);
            continue;
        }
        switch (value[i + 1]) {
        case 's': decoded.push_back(' '); break;
        case 'n': decoded.push_back('\n'); break;
        case 't': decoded.push_back('\t'); break;
        case 'r': decoded.push_back('\r'); break;
        case '\\': decoded.push_back('\\'); break;
        default: decoded.append(value.substr(i, 2)); break;
        }
        ++i;
    }
    return decoded;
}

std::optional<XdgApplicationRegistry::DesktopEntry> XdgApplicationRegistry::parseDesktopEntry(
    std::string_view contents, std::string_view localeIdentifier)
{
    if (!foundation::text::isValidUtf8(contents) || contents.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::map<std::string, std::string, std::less<>> keys;
    bool hasGroup = false;
    bool inGroup = false;
    std::size_t start = 0;
    while (start <= contents.size()) {
        std::size_t end = contents.find('\n', start);
        if (end == std::string_view::npos) {
            end = contents.size();
        }
        const std::string_view line = trimmedBlanks(contents.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                return std::nullopt;
            }
            inGroup = line == "[Desktop Entry]";
            hasGroup = hasGroup || inGroup;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        if (inGroup) {
            // The first of repeated keys holds, as the key-file readers do.
            keys.emplace(std::string(trimmedBlanks(line.substr(0, equals))),
                         decodedValue(trimmedBlanks(line.substr(equals + 1))));
        }
    }
    if (!hasGroup) {
        return std::nullopt;
    }
    const auto value = [&](std::string_view key) -> std::optional<std::string> {
        const auto found = keys.find(key);
        if (found == keys.end() || found->second.empty()) {
            return std::nullopt;
        }
        return found->second;
    };
    if (value("Type") != "Application") {
        return std::nullopt;
    }
    DesktopEntry entry;
    const Locale locale{std::string(localeIdentifier)};
    if (const auto language = locale.languageCode(); language && localeIdentifier != "en_US_POSIX") {
        if (const auto region = locale.regionCode()) {
            entry.localizedName = value("Name[" + *language + "_" + *region + "]");
        }
        if (!entry.localizedName) {
            entry.localizedName = value("Name[" + *language + "]");
        }
    }
    entry.name = value("Name");
    entry.icon = value("Icon");
    entry.isShown = value("NoDisplay") != "true" && value("Hidden") != "true";
    return entry;
}

std::vector<fs::path> XdgApplicationRegistry::roots() const
{
    std::vector<fs::path> candidates{foundation::files::dataDirectory() / "applications"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share/:/usr/share/");
    std::string dir;
    while (std::getline(list, dir, ':')) {
        // Relative entries are invalid in the XDG variables.
        if (fs::path(dir).is_absolute()) {
            candidates.push_back(fs::path(dir) / "applications");
        }
    }
    std::vector<fs::path> roots;
    for (auto& candidate : candidates) {
        std::error_code error;
        if (fs::is_directory(candidate, error)) {
            roots.push_back(std::move(candidate));
        }
    }
    return roots;
}

std::vector<std::string> XdgApplicationRegistry::searchRoots()
{
    std::vector<std::string> paths;
    for (const auto& root : roots()) {
        paths.push_back(root.string());
    }
    return paths;
}

std::string XdgApplicationRegistry::mappedIdentifier(std::string_view desktopFileId) const
{
    return mapping_.bundleIdentifier ? mapping_.bundleIdentifier(desktopFileId) : std::string(desktopFileId);
}

std::optional<InstalledApplication> XdgApplicationRegistry::readApplication(const fs::path& file,
                                                                            const std::string& desktopFileId) const
{
    const auto contents = readEntryFile(file);
    if (!contents) {
        return std::nullopt;
    }
    const auto entry = parseDesktopEntry(*contents, Locale::current().identifier());
    if (!entry || !entry->isShown) {
        return std::nullopt;
    }
    return InstalledApplication{
        .bundleIdentifier = mappedIdentifier(desktopFileId),
        .entryName = desktopFileId,
        .localizedName = entry->localizedName,
        .name = entry->name,
        .icon = entry->icon,
    };
}

std::vector<InstalledApplication> XdgApplicationRegistry::installedApplications()
{
    std::vector<InstalledApplication> applications;
    std::set<std::string> seenIds;
    for (const auto& root : roots()) {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            std::string name = it->path().filename().string();
            std::error_code typeError;
            if (isDesktopEntryName(name) && !it->is_directory(typeError)) {
                names.push_back(std::move(name));
            }
        }
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            std::string id = name.substr(0, name.size() - desktopSuffix.size());
            if (!seenIds.insert(id).second) {
                continue;
            }
            if (auto application = readApplication(root / name, id)) {
                applications.push_back(std::move(*application));
            }
        }
    }
    return applications;
}

std::optional<InstalledApplication> XdgApplicationRegistry::application(std::string_view bundleIdentifier)
{
    std::vector<std::string> ids;
    if (mapping_.desktopFileIds) {
        ids = mapping_.desktopFileIds(bundleIdentifier);
    }
    if (std::find(ids.begin(), ids.end(), bundleIdentifier) == ids.end()) {
        ids.emplace_back(bundleIdentifier);
    }
    const auto rootFolders = roots();
    for (const auto& id : ids) {
        if (!isSafeDesktopFileId(id) || mappedIdentifier(id) != bundleIdentifier) {
            continue;
        }
        for (const auto& root : rootFolders) {
            const fs::path file = root / (id + std::string(desktopSuffix));
            // An entry of that name counts, as in the whole list, even when it cannot be read.
            std::error_code error;
            if (!fs::exists(fs::symlink_status(file, error)) || fs::is_directory(file, error)) {
                continue;
            }
            // The first folder that has the id decides, as for the whole list.
            if (auto application = readApplication(file, id)) {
                return application;
            }
            break;
        }
    }
    return std::nullopt;
}

}  // namespace quillora::platform
