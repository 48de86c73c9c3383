#include "platform/linux/XdgAutostartLoginItems.h"

#include "app/LaunchAtLoginService.h"
#include "foundation/ProcessInfo.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace quillora::platform {
namespace {

namespace fs = std::filesystem;

// The program a launcher starts for an Exec value with one quoted argument, by the Desktop
// Entry rules: string escapes first, then field codes ("%%" is "%"), then the quoting.
std::string programOfExec(const std::string& value)
{
    std::string unescaped;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (value[index] == '\\' && index + 1 < value.size()) {
            const char next = value[++index];
            unescaped += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next == 's' ? ' ' : next;
        } else {
            unescaped += value[index];
        }
    }
    std::string expanded;
    for (std::size_t index = 0; index < unescaped.size(); ++index) {
        expanded += unescaped[index];
        if (unescaped[index] == '%') {
            EXPECT_EQ(unescaped.at(index + 1), '%') << "a field code in " << value;
            ++index;
        }
    }
    EXPECT_TRUE(expanded.size() >= 2 && expanded.front() == '"' && expanded.back() == '"') << value;
    std::string program;
    for (std::size_t index = 1; index + 1 < expanded.size(); ++index) {
        const char character = expanded[index];
        if (character == '\\') {
            program += expanded[++index];
        } else {
            EXPECT_NE(character, '"') << "an unescaped quote in " << value;
            program += character;
        }
    }
    return program;
}

std::string execLine(const std::string& entry)
{
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Exec=")) {
            return line.substr(5);
        }
    }
    return {};
}

class XdgAutostartLoginItemsTest : public ::testing::Test {
protected:
    XdgAutostartLoginItemsTest() { testing::writeText(program, "#!/bin/sh\n"); }

    testing::TemporaryDirectory folder;
    testing::ScopedEnvironmentVariable configHome{"XDG_CONFIG_HOME", (folder / "config").string()};
    const fs::path program = folder / "apps dir" / "qu \"il$lo\\ra`%u";
    XdgAutostartLoginItems items{"dev.quillora.app", program.string()};
    const fs::path entry = folder / "config" / "autostart" / "dev.quillora.app.desktop";
};

TEST_F(XdgAutostartLoginItemsTest, RegisteringWritesAnEntryThatGivesThePathBack)
{
    EXPECT_EQ(items.entryPath(), entry);
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    items.registerItem();
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    const std::string contents = testing::readText(entry);
    EXPECT_TRUE(contents.starts_with("[Desktop Entry]\n")) << contents;
    for (const char* line : {"\nType=Application\n", "\nName=Quillora\n", "\nX-GNOME-Autostart-enabled=true\n"}) {
        EXPECT_NE(contents.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(programOfExec(execLine(contents)), program.string());
    for (const std::string path : {"/usr/bin/quillora", "/a\\b\\\\c", "/odd\nline\tand 100%%", "/q\"$`"}) {
        EXPECT_EQ(programOfExec(XdgAutostartLoginItems::execValue(path)), path) << path;
    }
}

TEST_F(XdgAutostartLoginItemsTest, HiddenOrSwitchedOffEntriesAreNotRegistered)
{
    const std::string head = "[Desktop Entry]\nType=Application\nName=Quillora\nExec=/usr/bin/quillora\n";
    const std::vector<std::pair<std::string, LoginItemStatus>> cases = {
        {head, LoginItemStatus::enabled},
        {head + "Hidden=true\n", LoginItemStatus::notRegistered},
        {head + "X-GNOME-Autostart-enabled=false\r\n", LoginItemStatus::notRegistered},
        {head + "X-GNOME-Autostart-enabled=true\n", LoginItemStatus::enabled},
        {head + "[Desktop Action other]\nHidden=true\n", LoginItemStatus::enabled},
    };
    for (const auto& [contents, status] : cases) {
        testing::writeText(entry, contents);
        EXPECT_EQ(items.status(), status) << contents;
    }
}

TEST_F(XdgAutostartLoginItemsTest, UnregisteringRemovesTheEntryAndSucceedsWithoutOne)
{
    items.registerItem();
    items.unregisterItem();
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    EXPECT_NO_THROW(items.unregisterItem());
}

TEST_F(XdgAutostartLoginItemsTest, FailuresAndAMissingProgram)
{
    // An autostart folder that cannot be written: the service shows a redacted error.
    testing::writeText(folder / "config" / "autostart", "not a folder");
    const foundation::ProcessInfo::Override home(
        foundation::ProcessInfo({{"HOME", folder.path().string()}}, {"quillora"}));
    const auto service = LaunchAtLoginService::create(items, program.string());
    service->setEnabled(true);
    ASSERT_TRUE(service->lastErrorMessage().value().has_value());
    EXPECT_EQ(service->lastErrorMessage().value()->find(folder.path().string()), std::string::npos)
        << *service->lastErrorMessage().value();
    EXPECT_EQ(service->state().value(), LaunchAtLoginState::disabled());

    // An entry that cannot be read.
    fs::remove(folder / "config" / "autostart");
    fs::create_directories(entry);
    EXPECT_EQ(items.status(), LoginItemStatus::unknown);

    fs::remove(program);
    EXPECT_EQ(items.status(), LoginItemStatus::notFound);
    EXPECT_THROW(items.registerItem(), LoginItemError);
    EXPECT_EQ(XdgAutostartLoginItems("dev.quillora.app", std::nullopt).status(), LoginItemStatus::notFound);
}

}  // namespace
}  // namespace quillora::platform
