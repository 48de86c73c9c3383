#pragma once

// Whitespace collapsing and the names of code editors, shared by the personal-text checks, the
// hygiene of recognised screen text and context-mode inference. Pure; any thread.

#include <array>
#include <string>
#include <string_view>

namespace quillora {

// Trims whitespace and newlines at both ends and replaces every whitespace run by one blank.
std::string collapseWhitespace(std::string_view text);

// Words that name a code editor in a lower-cased bundle identifier or application name.
inline constexpr std::array<std::string_view, 9> kCodeEditorWords{
    "xcode", "vscode", "cursor", "jetbrains", "windsurf", "sublime", "nova", "zed", "textmate"};

// The code editors where personal context is used only on comment lines: the lower-cased
// bundle identifier or application name contains one of kCodeEditorWords, or the bundle
// identifier is "com.apple.dt.Xcode". (Context-mode inference has a wider rule of its own,
// which also counts terminals by name.)
bool isPersonalTextCodeEditor(std::string_view bundleIdentifier, std::string_view applicationName);

}  // namespace quillora
