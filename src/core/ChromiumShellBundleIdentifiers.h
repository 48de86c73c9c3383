#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillora {

// The Chromium and Electron applications (browsers, chat and note applications, a code
// editor) known by bundle identifier. Built once on first use.
const std::set<std::string, std::less<>>& chromiumShellBundleIdentifiers();

// True when the identifier is one of chromiumShellBundleIdentifiers or begins with
// "com.todesktop.", "so.thebrowser." or "ai.windsurf." (case-sensitive); false for none.
bool isKnownChromiumShellBundleIdentifier(std::optional<std::string_view> bundleIdentifier);

}  // namespace quillora
