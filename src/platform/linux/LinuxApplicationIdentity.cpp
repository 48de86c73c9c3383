#include "platform/linux/LinuxApplicationIdentity.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace quillora::platform {

namespace {

struct IdentityRow {
    const char* linuxIdentifier;
    const char* bundleIdentifier;
};

// Well-known Linux applications that the same rules must treat as their counterparts in the
// catalogue (terminals, browsers, editors, chat, password managers, the desktops' settings
// programs). The Linux identifiers are desktop-file ids, Flatpak ids, snap names and WM_CLASS
// names; they are compared without regard to case.
constexpr std::array kIdentityTable{
    IdentityRow{"org.gnome.Terminal", "com.apple.Terminal"},
    IdentityRow{"gnome-terminal", "com.apple.Terminal"},
    IdentityRow{"gnome-terminal-server", "com.apple.Terminal"},
    IdentityRow{"org.gnome.Console", "com.apple.Terminal"},
    IdentityRow{"kgx", "com.apple.Terminal"},
    IdentityRow{"org.kde.konsole", "com.apple.Terminal"},
    IdentityRow{"konsole", "com.apple.Terminal"},
    IdentityRow{"xterm", "com.apple.Terminal"},
    IdentityRow{"debian-xterm", "com.apple.Terminal"},
    IdentityRow{"uxterm", "com.apple.Terminal"},
    IdentityRow{"xfce4-terminal", "com.apple.Terminal"},
    IdentityRow{"com.gexperts.Tilix", "com.apple.Terminal"},
    IdentityRow{"tilix", "com.apple.Terminal"},
    IdentityRow{"terminator", "com.apple.Terminal"},
    IdentityRow{"kitty", "com.apple.Terminal"},
    IdentityRow{"Alacritty", "io.alacritty"},
    IdentityRow{"org.alacritty.Alacritty", "io.alacritty"},
    IdentityRow{"firefox", "org.mozilla.firefox"},
    IdentityRow{"firefox-esr", "org.mozilla.firefox"},
    IdentityRow{"org.mozilla.firefox", "org.mozilla.firefox"},
    IdentityRow{"google-chrome", "com.google.Chrome"},
    IdentityRow{"google-chrome-stable", "com.google.Chrome"},
    IdentityRow{"com.google.Chrome", "com.google.Chrome"},
    IdentityRow{"chromium", "org.chromium.Chromium"},
    IdentityRow{"chromium-browser", "org.chromium.Chromium"},
    IdentityRow{"org.chromium.Chromium", "org.chromium.Chromium"},
    IdentityRow{"brave-browser", "com.brave.Browser"},
    IdentityRow{"com.brave.Browser", "com.brave.Browser"},
    IdentityRow{"microsoft-edge", "com.microsoft.edgemac"},
    IdentityRow{"microsoft-edge-stable", "com.microsoft.edgemac"},
    IdentityRow{"com.microsoft.Edge", "com.microsoft.edgemac"},
    IdentityRow{"code", "com.microsoft.VSCode"},
    IdentityRow{"code-url-handler", "com.microsoft.VSCode"},
    IdentityRow{"com.visualstudio.code", "com.microsoft.VSCode"},
    IdentityRow{"slack", "com.tinyspeck.slackmacgap"},
    IdentityRow{"com.slack.Slack", "com.tinyspeck.slackmacgap"},
    IdentityRow{"discord", "com.hnc.Discord"},
    IdentityRow{"com.discordapp.Discord", "com.hnc.Discord"},
    IdentityRow{"obsidian", "md.obsidian"},
    IdentityRow{"md.obsidian.Obsidian", "md.obsidian"},
    IdentityRow{"1password", "com.1password.1password"},
    IdentityRow{"bitwarden", "com.bitwarden.desktop"},
    IdentityRow{"com.bitwarden.desktop", "com.bitwarden.desktop"},
    IdentityRow{"keepassxc", "com.bitwarden.desktop"},
    IdentityRow{"org.keepassxc.KeePassXC", "com.bitwarden.desktop"},
    IdentityRow{"org.gnome.Settings", "com.apple.systempreferences"},
    IdentityRow{"gnome-control-center", "com.apple.systempreferences"},
    IdentityRow{"systemsettings", "com.apple.systempreferences"},
    IdentityRow{"org.kde.systemsettings", "com.apple.systempreferences"},
};

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool present(const std::optional<std::string>& value) { return value && !value->empty(); }

// systemd writes a dash inside a name as "\x2d".
std::string unescapeUnitName(std::string_view name)
{
    std::string result;
    for (std::size_t index = 0; index < name.size(); ++index) {
        if (name.substr(index, 4) == "\\x2d") {
            result += '-';
            index += 3;
        } else {
            result += name[index];
        }
    }
    return result;
}

// The application id of one unit name: app[-<launcher>]-<id>-<random>.scope,
// app[-<launcher>]-<id>[@<random>].service, snap.<name>.<…>.
std::optional<std::string> unitApplicationId(std::string_view unit)
{
    if (unit.starts_with("snap.")) {
        const std::string_view rest = unit.substr(5);
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos || dot == 0) {
            return std::nullopt;
        }
        return std::string(rest.substr(0, dot));
    }
    if (!unit.starts_with("app-")) {
        return std::nullopt;
    }
    std::string_view body = unit.substr(4);
    if (body.ends_with(".scope")) {
        body.remove_suffix(6);
        const std::size_t dash = body.rfind('-');
        if (dash == std::string_view::npos) {
            return std::nullopt;
        }
        body = body.substr(0, dash);
    } else if (body.ends_with(".service")) {
        body.remove_suffix(8);
        body = body.substr(0, body.find('@'));
    } else {
        return std::nullopt;
    }
    // What is left is <id> or <launcher>-<id>: the id's own dashes are escaped.
    const std::size_t dash = body.find('-');
    if (dash != std::string_view::npos) {
        body = body.substr(dash + 1);
    }
    if (body.empty() || body.find('-') != std::string_view::npos) {
        return std::nullopt;
    }
    return unescapeUnitName(body);
}

}  // namespace

std::optional<std::string> LinuxApplicationIdentity::cgroupApplicationId(std::string_view cgroup)
{
    // Each line is "hierarchy:controllers:path"; the innermost unit of a path that names an
    // application wins.
    std::size_t start = 0;
    while (start < cgroup.size()) {
        std::size_t end = cgroup.find('\n', start);
        if (end == std::string_view::npos) {
            end = cgroup.size();
        }
        std::string_view line = cgroup.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(':');
        const std::size_t second = colon == std::string_view::npos ? colon : line.find(':', colon + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        std::string_view path = line.substr(second + 1);
        while (!path.empty()) {
            const std::size_t slash = path.rfind('/');
            const std::string_view unit = slash == std::string_view::npos ? path : path.substr(slash + 1);
            if (auto id = unitApplicationId(unit)) {
                return id;
            }
            if (slash == std::string_view::npos) {
                break;
            }
            path = path.substr(0, slash);
        }
    }
    return std::nullopt;
}

std::string LinuxApplicationIdentity::desktopFileId(std::string_view pathOrId)
{
    const std::size_t slash = pathOrId.rfind('/');
    if (slash != std::string_view::npos) {
        pathOrId = pathOrId.substr(slash + 1);
    }
    if (pathOrId.ends_with(".desktop")) {
        pathOrId.remove_suffix(8);
    }
    return std::string(pathOrId);
}

std::optional<std::string> LinuxApplicationIdentity::linuxIdentifier(const LinuxProcessFacts& facts)
{
    if (present(facts.launchedDesktopFile)) {
        return desktopFileId(*facts.launchedDesktopFile);
    }
    if (facts.cgroup) {
        if (auto id = cgroupApplicationId(*facts.cgroup)) {
            return id;
        }
    }
    for (const auto* source : {&facts.flatpakApplication, &facts.gtkApplicationId}) {
        if (present(*source)) {
            return **source;
        }
    }
    for (const auto* source : {&facts.kdeDesktopFile, &facts.wmClassDesktopFile}) {
        if (present(*source)) {
            return desktopFileId(**source);
        }
    }
    if (present(facts.wmClassName)) {
        // Toolkits derive the class from the program name by capitalizing its first letter;
        // the instance then keeps the program's own spelling.
        if (present(facts.wmClassInstance) && equalIgnoringCase(*facts.wmClassInstance, *facts.wmClassName)) {
            return *facts.wmClassInstance;
        }
        return *facts.wmClassName;
    }
    return std::nullopt;
}

std::optional<std::string> LinuxApplicationIdentity::bundleIdentifier(const LinuxProcessFacts& facts) const
{
    if (facts.isThisProcess) {
        return ownBundleIdentifier_;
    }
    if (auto identifier = linuxIdentifier(facts)) {
        return mapped(*identifier);
    }
    return std::nullopt;
}

std::string LinuxApplicationIdentity::mapped(std::string_view linuxIdentifier)
{
    const auto row = std::ranges::find_if(kIdentityTable, [&](const IdentityRow& row) {
        return equalIgnoringCase(row.linuxIdentifier, linuxIdentifier);
    });
    return row == kIdentityTable.end() ? std::string(linuxIdentifier) : std::string(row->bundleIdentifier);
}

std::vector<std::string> LinuxApplicationIdentity::linuxIdentifiers(std::string_view bundleIdentifier)
{
    std::vector<std::string> result;
    for (const IdentityRow& row : kIdentityTable) {
        if (row.bundleIdentifier == bundleIdentifier) {
            result.emplace_back(row.linuxIdentifier);
        }
    }
    if (result.empty()) {
        result.emplace_back(bundleIdentifier);
    }
    return result;
}

}  // namespace quillora::platform
