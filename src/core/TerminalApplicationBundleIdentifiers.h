#pragma once

#include <array>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace quillora {

// The terminal applications, in the order the compatibility catalogue lists them.
inline constexpr std::array<std::string_view, 11> terminalApplicationBundleIdentifierList{
    "com.apple.Terminal",     "com.googlecode.iterm2", "net.kovidgoyal.kitty", "io.alacritty",
    "co.zeit.hyper",          "com.mitchellh.ghostty", "dev.warp.Warp-Stable", "dev.warp.Warp-Preview",
    "com.github.wez.wezterm", "org.alacritty",         "io.rio.terminal",
};

// The same identifiers as a set for exact, case-sensitive membership tests. Built once on
// first use (safely under concurrent first use) and never changed.
const std::set<std::string, std::less<>>& terminalApplicationBundleIdentifiers();

}  // namespace quillora
