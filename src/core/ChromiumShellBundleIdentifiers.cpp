#include "core/ChromiumShellBundleIdentifiers.h"

#include <array>

namespace quillora {

const std::set<std::string, std::less<>>& chromiumShellBundleIdentifiers()
{
    static const std::set<std::string, std::less<>> identifiers{
        "ai.perplexity.comet",        "com.brave.Browser",
        "com.brave.Browser.beta",     "com.brave.Browser.nightly",
        "com.google.Chrome",          "com.google.Chrome.beta",
        "com.google.Chrome.canary",   "com.hnc.Discord",
        "com.microsoft.VSCode",       "com.microsoft.edgemac",
        "com.microsoft.edgemac.Beta", "com.microsoft.edgemac.Canary",
        "com.microsoft.edgemac.Dev",  "com.microsoft.teams",
        "com.microsoft.teams2",       "com.operasoftware.Opera",
        "com.operasoftware.OperaGX",  "com.tinyspeck.slackmacgap",
        "com.vivaldi.Vivaldi",        "company.thebrowser.Browser",
        "company.thebrowser.dia",     "md.obsidian",
        "net.whatsapp.WhatsApp",      "notion.id",
        "org.chromium.Chromium",
    };
    return identifiers;
}

bool isKnownChromiumShellBundleIdentifier(std::optional<std::string_view> bundleIdentifier)
{
    if (!bundleIdentifier) {
        return false;
    }
    static constexpr std::array<std::string_view, 3> shellPrefixes{"com.todesktop.", "so.thebrowser.", "ai.windsurf."};
    if (chromiumShellBundleIdentifiers().contains(*bundleIdentifier)) {
        return true;
    }
    for (const std::string_view prefix : shellPrefixes) {
        if (bundleIdentifier->starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

}  // namespace quillora
