#pragma once

// The text checks that keep personal context (learned phrases, dictionary expansions, glossary
// facts) away from places where it would leak or mislead: URLs, addresses, e-mail, shell
// commands, environment assignments, file paths, time stamps, Markdown links and code spans,
// open code fences (the shape tests of TextShapePredicates.h), secrets, terminals, and code
// editors outside comments. Every function is pure. Characters are user-perceived characters.

#include <array>
#include <string>
#include <string_view>

#include "core/FocusedInputContext.h"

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

// Whether personal context may be used for this field at this caret position.
bool isPersonalContextAllowed(const FocusedInputContext& context);
// The phrase to learn from accepted text (collapsed, cut to 90 characters, punctuation trimmed
// from both ends), or the empty text when there is none.
std::string normalizedLearnedPhrase(std::string_view text);
// True when the text must not be learned (empty, an address, a path, an assignment, a secret,
// a shell command, open Markdown or an open code fence).
bool containsSensitiveToken(std::string_view text);

}  // namespace quillora
