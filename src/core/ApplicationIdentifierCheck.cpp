#include "core/ApplicationIdentifierCheck.h"

#include <algorithm>

#include "foundation/Text.h"

namespace quillora {

namespace {

bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isIdentifierCharacter(char c) { return isLetterOrDigit(c) || c == '.' || c == '-' || c == '_' || c == '+'; }

}  // namespace

std::optional<std::string> applicationIdentifierProblem(std::string_view typed)
{
    const std::string identifier = foundation::text::trim(typed);
    if (identifier.empty()) {
        return std::nullopt;
    }
    constexpr std::string_view desktopSuffix = ".desktop";
    if (identifier.size() > desktopSuffix.size() && identifier.ends_with(desktopSuffix)) {
        const std::string_view stem = std::string_view(identifier).substr(0, identifier.size() - desktopSuffix.size());
        if (!applicationIdentifierProblem(stem)) {
            return "Leave out \".desktop\": the application ID is " + std::string(stem) + ".";
        }
    }
    if (identifier.size() > kMaxApplicationIdentifierCharacters) {
        return "An application ID has at most " + std::to_string(kMaxApplicationIdentifierCharacters) +
               " characters; this one has " + std::to_string(foundation::text::characterCount(identifier)) + ".";
    }
    if (!isLetterOrDigit(identifier.front()) || !std::ranges::all_of(identifier, isIdentifierCharacter)) {
        return "This is not an application ID. Type the name of the application's .desktop file without "
               "\".desktop\" (such as org.gnome.TextEditor) or its window class: letters, digits, dots, hyphens, "
               "underscores and plus signs, without spaces.";
    }
    return std::nullopt;
}

}  // namespace quillora
