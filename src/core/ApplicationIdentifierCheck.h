#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// Whether a typed text can be the ID of an application, as the desktop names it: the name of
// its .desktop file without ".desktop" (org.gnome.TextEditor, firefox-esr, a Flatpak or snap
// name) or its window class. Those are made of letters, digits, dots, hyphens, underscores and
// plus signs, begin with a letter or a digit and have at most 255 characters. The text is
// trimmed first; a blank one is no ID and has no problem either (nothing was typed).

inline constexpr std::size_t kMaxApplicationIdentifierCharacters = 255;

// Why the text cannot be an application ID, in a sentence that says what to type instead; none
// when it can, or when it is blank.
std::optional<std::string> applicationIdentifierProblem(std::string_view identifier);

}  // namespace quillora
