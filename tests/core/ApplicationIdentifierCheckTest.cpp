#include "core/ApplicationIdentifierCheck.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(ApplicationIdentifierCheck, DesktopFileNamesAndWindowClassesPassAndAnythingElseIsNamed)
{
    const std::string notAnIdentifier =
        "This is not an application ID. Type the name of the application's .desktop file without \".desktop\" (such "
        "as org.gnome.TextEditor) or its window class: letters, digits, dots, hyphens, underscores and plus signs, "
        "without spaces.";
    const struct {
        std::string identifier;
        std::optional<std::string> expected;
    } cases[] = {
        // What the desktop names applications by.
        {"org.gnome.TextEditor", std::nullopt},
        {"firefox-esr", std::nullopt},
        {"firefox_firefox", std::nullopt},
        {"org.kde.kate", std::nullopt},
        {"Navigator", std::nullopt},
        {"com.apple.mail", std::nullopt},
        {"0ad", std::nullopt},
        {"gtk+-demo", std::nullopt},
        {"  org.gnome.TextEditor \n", std::nullopt},
        // Nothing typed: nothing to say.
        {"", std::nullopt},
        {"   ", std::nullopt},
        // Not an ID.
        {"!!! <> not/an/id", notAnIdentifier},
        {"Text Editor", notAnIdentifier},
        {"/usr/share/applications/org.gnome.TextEditor.desktop", notAnIdentifier},
        {".hidden", notAnIdentifier},
        {"-flag", notAnIdentifier},
        {"caf\u00E9", notAnIdentifier},
        {"org.gnome.TextEditor.desktop", "Leave out \".desktop\": the application ID is org.gnome.TextEditor."},
        {std::string(255, 'a'), std::nullopt},
        {std::string(256, 'a'), "An application ID has at most 255 characters; this one has 256."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applicationIdentifierProblem(c.identifier), c.expected) << c.identifier;
    }
}

}  // namespace
}  // namespace quillora
