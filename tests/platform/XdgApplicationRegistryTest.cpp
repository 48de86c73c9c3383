#include "platform/linux/XdgApplicationRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Locale.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

namespace quillora::platform {
namespace {

namespace fs = std::filesystem;
using Entry = XdgApplicationRegistry::DesktopEntry;

std::string application(const std::string& keys) { return "[Desktop Entry]\nType=Application\n" + keys; }

TEST(XdgApplicationRegistryTest, ReadsTheDesktopEntryGroup)
{
    struct Case {
        std::string name;
        std::string contents;
        std::optional<Entry> expected;
    };
    const std::vector<Case> cases{
        {"region wins", application("Name=Plain\nName[de]=Deutsch\nName[de_CH]=Schweiz\nName[fr]=Suisse\n"),
         Entry{"Schweiz", "Plain", std::nullopt, true}},
        {"language next", application("Name=Plain\nName[de]=Deutsch\nName[de_AT]=Austria\n"),
         Entry{"Deutsch", "Plain", std::nullopt, true}},
        {"plain name last", application("Name=Plain\nIcon=text-editor\n"),
         Entry{std::nullopt, "Plain", "text-editor", true}},
        {"escapes", application("Name = Text\\sEditor\\\\\\n\\t\\r\\q\n"),
         Entry{std::nullopt, "Text Editor\\\n\t\r\\q", std::nullopt, true}},
        {"no name; an action's name is not the application's",
         application("Icon=/icons/a.png\n\n# a comment\n[Desktop Action new]\nName=New Window\n"),
         Entry{std::nullopt, std::nullopt, "/icons/a.png", true}},
        {"first of repeated keys", application("Name=First\nName=Second\n"),
         Entry{std::nullopt, "First", std::nullopt, true}},
        {"no display", application("Name=A\nNoDisplay=true\n"), Entry{std::nullopt, "A", std::nullopt, false}},
        {"hidden", application("Name=A\nHidden=true\n"), Entry{std::nullopt, "A", std::nullopt, false}},
        {"shown with false flags", application("Name=A\nHidden=false\nNoDisplay=false\n"),
         Entry{std::nullopt, "A", std::nullopt, true}},
        {"link", "[Desktop Entry]\nType=Link\nName=A\n", std::nullopt},
        {"type in another group", "[Other]\nType=Application\n[Desktop Entry]\nName=A\n", std::nullopt},
        {"no group", "Type=Application\nName=A\n", std::nullopt},
        {"line without equals", application("Name=A\njunk\n"), std::nullopt},
        {"invalid UTF-8", application("Name=\xC3\x28\n"), std::nullopt},
        {"binary", application("Name=A\n") + std::string("\0\x01\x02", 3), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgApplicationRegistry::parseDesktopEntry(c.contents, "de_CH"), c.expected) << c.name;
    }
    EXPECT_EQ(XdgApplicationRegistry::parseDesktopEntry(cases[0].contents, "en_US_POSIX")->localizedName, std::nullopt);
}

class XdgApplicationRegistryFolders : public ::testing::Test {
protected:
    XdgApplicationRegistryFolders()
        : home_("XDG_DATA_HOME", (folder_ / "home").string()),
          dirs_("XDG_DATA_DIRS", (folder_ / "one").string() + ":relative:" + (folder_ / "two").string())
    {
    }

    void write(const std::string& root, const std::string& name, std::string_view contents)
    {
        testing::writeText(folder_ / root / "applications" / name, contents);
    }

    testing::TemporaryDirectory folder_;
    testing::ScopedEnvironmentVariable home_;
    testing::ScopedEnvironmentVariable dirs_;
    Locale::Override locale_{Locale("de_CH")};
    XdgApplicationRegistry registry_{ApplicationIdentifierMapping{
        .bundleIdentifier =
            [](std::string_view id) { return id == "firefox" ? std::string("org.mozilla.firefox") : std::string(id); },
        .desktopFileIds =
            [](std::string_view identifier) {
                return identifier == "org.mozilla.firefox" ? std::vector<std::string>{"firefox"}
                                                           : std::vector<std::string>{std::string(identifier)};
            },
    }};
};

TEST_F(XdgApplicationRegistryFolders, ListsTheShownApplicationsOfEveryRootInOrder)
{
    const auto named = [](const std::string& name) { return application("Name=" + name + "\n"); };
    write("home", "org.example.Shadowed.desktop", application("Name=Mine\nHidden=true\n"));
    write("home", "org.gnome.TextEditor.desktop", application("Name=Text\\sEditor\nIcon=text-editor\n"));
    write("one", "org.example.Shadowed.desktop", named("System copy"));
    write("one", "firefox.desktop", named("Firefox"));
    write("one", "NoName.desktop", application("Icon=x\n"));
    write("one", "kde/foo.desktop", named("Nested"));
    write("one", ".hidden.desktop", named("Hidden file"));
    write("one", "Upper.DESKTOP", named("Upper"));
    write("one", "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");
    write("one", "nodisplay.desktop", application("Name=Quiet\nNoDisplay=true\n"));
    write("one", "binary.desktop",
          std::string("\x7F"
                      "ELF\0\0",
                      6));
    write("one", "utf8.desktop", application("Name=\xFF\n"));
    write("one", "noequals.desktop", application("Name=A\nnoise\n"));
    write("one", "nogroup.desktop", "Name=A\n");
    write("one", "huge.desktop",
          application("Name=Huge\nComment=" + std::string(XdgApplicationRegistry::maximumEntrySize, 'x') + "\n"));
    fs::create_symlink(folder_ / "missing", folder_ / "one" / "applications" / "dangling.desktop");
    fs::create_directories(folder_ / "one" / "applications" / "folder.desktop");
    write("two", "a.desktop", named("Zed"));
    write("two", "firefox.desktop", named("Second Firefox"));

    const auto app = [](std::string id, std::string identifier, std::optional<std::string> name,
                        std::optional<std::string> icon = std::nullopt) {
        return InstalledApplication{std::move(identifier), std::move(id), std::nullopt, std::move(name),
                                    std::move(icon)};
    };
    EXPECT_EQ(registry_.installedApplications(),
              (std::vector<InstalledApplication>{
                  app("org.gnome.TextEditor", "org.gnome.TextEditor", "Text Editor", "text-editor"),
                  app("NoName", "NoName", std::nullopt, "x"),
                  app("firefox", "org.mozilla.firefox", "Firefox"),
                  app("a", "a", "Zed"),
              }));
}

TEST_F(XdgApplicationRegistryFolders, KeepsOnlyExistingRootsFollowingLinks)
{
    fs::create_directories(folder_ / "real" / "applications");
    fs::create_directories(folder_ / "two");
    fs::create_directory_symlink(folder_ / "real", folder_ / "one");
    EXPECT_EQ(registry_.searchRoots(), (std::vector<std::string>{(folder_ / "one" / "applications").string()}));

    write("one", "a.desktop", application("Name=A\n"));
    ASSERT_EQ(registry_.installedApplications().size(), 1u);
    EXPECT_EQ(registry_.installedApplications()[0].name, "A");
}

TEST_F(XdgApplicationRegistryFolders, FindsOneApplicationAfreshThroughTheMapping)
{
    EXPECT_EQ(registry_.application("org.mozilla.firefox"), std::nullopt);
    write("home", "firefox.desktop", application("Name=Firefox\nName[de]=Feuerfuchs\nIcon=/i/firefox.png\n"));
    const auto firefox = registry_.application("org.mozilla.firefox");
    ASSERT_TRUE(firefox.has_value());
    EXPECT_EQ(*firefox,
              (InstalledApplication{"org.mozilla.firefox", "firefox", "Feuerfuchs", "Firefox", "/i/firefox.png"}));
    // The id stands for another identifier, so it names no application of its own.
    EXPECT_EQ(registry_.application("firefox"), std::nullopt);

    // The first root that has an id decides, also when its copy hides the application.
    write("one", "org.example.App.desktop", application("Name=System\n"));
    EXPECT_EQ(registry_.application("org.example.App")->name, "System");
    write("home", "org.example.App.desktop", application("Name=Mine\nHidden=true\n"));
    EXPECT_EQ(registry_.application("org.example.App"), std::nullopt);
    write("one", "org.example.Gone.desktop", application("Name=Gone\n"));
    fs::create_symlink(folder_ / "nowhere", folder_ / "home" / "applications" / "org.example.Gone.desktop");
    EXPECT_EQ(registry_.application("org.example.Gone"), std::nullopt);
    for (const auto& listed : registry_.installedApplications()) {
        EXPECT_NE(listed.entryName, "org.example.Gone");
    }

    // Identifiers that would leave the folder are never joined into a path.
    write("one", "x.desktop", application("Name=X\n"));
    write("one", "a/b.desktop", application("Name=B\n"));
    write("one", ".x.desktop", application("Name=Dot\n"));
    testing::writeText(folder_ / "one" / "x.desktop", application("Name=Outside\n"));
    for (const auto* identifier : {"../x", "a/b", ".x", "", ".."}) {
        EXPECT_EQ(registry_.application(identifier), std::nullopt) << identifier;
    }
}

}  // namespace
}  // namespace quillora::platform
