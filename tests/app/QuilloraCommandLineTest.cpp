#include "app/QuilloraCommandLine.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

struct ArgumentsCase {
    std::vector<std::string> arguments;
    QuilloraCommandLine expected;
};

TEST(QuilloraCommandLineTest, ReadsItsOwnOptionsAndLeavesTheRest)
{
    const std::vector<ArgumentsCase> cases{
        {{"quillora"}, {}},
        {{"quillora", "--help"}, {.showsUsage = true}},
        {{"quillora", "-h"}, {.showsUsage = true}},
        {{"quillora", "--simulated-desktop", "-quillora-debug"}, {.simulatedDesktop = true}},
        {{"quillora", "-quillora-debug", "-quillora-private-diagnostics", "-platform", "offscreen"}, {}},
        // Near misses are Qt's or nobody's.
        {{"quillora", "-help", "--simulated", "--simulated-desktop=yes", "help"}, {}},
        // The program's own name never counts.
        {{"--help"}, {}},
        {{"quillora", "--simulated-desktop", "--help"}, {.showsUsage = true, .simulatedDesktop = true}},
    };
    for (const ArgumentsCase& example : cases) {
        EXPECT_EQ(QuilloraCommandLine::parse(example.arguments), example.expected) << example.arguments.back();
    }
}

TEST(QuilloraCommandLineTest, UsageNamesEveryOptionAndTheEnvironment)
{
    const std::string usage = quilloraUsage("quillora");
    EXPECT_EQ(usage.rfind("Usage: quillora [--help] [--simulated-desktop] [-quillora-debug] "
                          "[-quillora-private-diagnostics]\n",
                          0),
              0u);
    for (const char* word : {"-h, --help", "--simulated-desktop", "tests and demonstrations", "-quillora-debug",
                             "-quillora-private-diagnostics", "NO_COLOR", "QT_QPA_PLATFORM", "offscreen"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(usage.back(), '\n');
}

TEST(QuilloraCommandLineTest, OnlyAMissingPlaceToDrawIsADisplayProblem)
{
    const std::vector<std::map<std::string, std::string>> drawable{
        {{"DISPLAY", ":0"}},
        {{"WAYLAND_DISPLAY", "wayland-0"}},
        {{"QT_QPA_PLATFORM", "offscreen"}},
        {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", "offscreen"}},
    };
    for (const auto& environment : drawable) {
        EXPECT_EQ(missingDisplayMessage(environment), std::nullopt) << environment.begin()->first;
    }
    const std::vector<std::map<std::string, std::string>> undrawable{
        {},
        {{"HOME", "/home/someone"}},
        {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
    };
    for (const auto& environment : undrawable) {
        const std::optional<std::string> message = missingDisplayMessage(environment);
        ASSERT_TRUE(message.has_value());
        EXPECT_NE(message->find("DISPLAY"), std::string::npos);
        EXPECT_NE(message->find("QT_QPA_PLATFORM=offscreen"), std::string::npos);
    }
    EXPECT_NE(glibEventLoopRequiredMessage().find("QT_NO_GLIB"), std::string::npos);
}

}  // namespace
}  // namespace quillora
