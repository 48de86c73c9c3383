// The quillora program, started as its own process the way a user or a script starts it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/QuilloraCommandLine.h"
#include "support/RunningProgram.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

using testing::RunningProgram;
using testing::TemporaryDirectory;

constexpr const char* program = QUILLORA_PROGRAM;

class QuilloraProgramTest : public ::testing::Test {
protected:
    // A private home and runtime folder, no display, no session bus and no test-harness
    // variable: nothing of the user's session is reachable, and launching runs.
    std::map<std::string, std::string> environment(std::map<std::string, std::string> extra = {}) const
    {
        std::map<std::string, std::string> result{
            {"PATH", "/usr/bin:/bin"},
            {"HOME", (home / "home").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"XDG_DATA_HOME", (home / "data").string()},
            {"XDG_CACHE_HOME", (home / "cache").string()},
            {"XDG_RUNTIME_DIR", runtime().string()},
            {"NO_COLOR", "1"},
        };
        for (auto& [name, value] : extra) {
            result[name] = value;
        }
        return result;
    }
    std::filesystem::path runtime() const { return home / "runtime"; }

    void SetUp() override
    {
        for (const char* folder : {"home", "config", "data", "cache", "runtime"}) {
            std::filesystem::create_directories(home / folder);
        }
        std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all);
    }

    TemporaryDirectory home;
};

TEST_F(QuilloraProgramTest, HelpPrintsTheUsageAndStartsNothing)
{
    for (const char* help : {"--help", "-h"}) {
        RunningProgram quillora(program, {help, "--simulated-desktop"}, environment());
        EXPECT_EQ(quillora.waitForExit(), 0);
        EXPECT_EQ(quillora.output(), quilloraUsage("quillora"));
        EXPECT_EQ(quillora.error(), "");
        // No copy was registered.
        EXPECT_FALSE(std::filesystem::exists(runtime() / "quillora-instances"));
    }
}

TEST_F(QuilloraProgramTest, RefusesToStartWithoutADisplayOrWithoutGLibAndSaysWhy)
{
    {
        RunningProgram quillora(program, {}, environment());
        EXPECT_EQ(quillora.waitForExit(), 1);
        EXPECT_EQ(quillora.error(), *missingDisplayMessage({}));
    }
    {
        RunningProgram quillora(program, {"--simulated-desktop"},
                                environment({{"QT_QPA_PLATFORM", "offscreen"}, {"QT_NO_GLIB", "1"}}));
        EXPECT_EQ(quillora.waitForExit(), 1);
        EXPECT_NE(quillora.error().find("QT_NO_GLIB"), std::string::npos) << quillora.error();
    }
    EXPECT_FALSE(std::filesystem::exists(runtime() / "quillora-instances"));
}

TEST_F(QuilloraProgramTest, RunsOnTheSimulatedDesktopUntilSIGTERMAndEndsAnOlderCopy)
{
    const std::string launched =
        "[AppUpdateManager] Updates not started because the updater configuration is incomplete.";
    const auto offscreen = environment({{"QT_QPA_PLATFORM", "offscreen"}});
    RunningProgram first(program, {"--simulated-desktop", "-quillora-debug"}, offscreen);
    ASSERT_TRUE(first.waitForOutput(launched)) << first.output() << first.error();

    // A second copy ends the first before its own launch, and keeps running.
    RunningProgram second(program, {"--simulated-desktop", "-quillora-debug"}, offscreen);
    EXPECT_TRUE(second.waitForOutput("[QuilloraSingleInstanceGuard] Terminating duplicate Quillora process " +
                                     std::to_string(first.pid()) + "."))
        << second.output() << second.error();
    // The older copy ends on SIGTERM; one that is still shutting down after the grace period (a
    // sanitizer build on a busy machine) is killed, and the new copy says so.
    const std::optional<int> firstExit = first.waitForExit();
    ASSERT_TRUE(second.waitForOutput(launched)) << second.output() << second.error();
    const bool forced = second.output().find("[QuilloraSingleInstanceGuard] Force-terminating stubborn duplicate " +
                                             std::to_string(first.pid()) + ".") != std::string::npos;
    EXPECT_EQ(firstExit, std::optional<int>(forced ? 128 + SIGKILL : 0)) << first.error();

    second.sendSignal(SIGTERM);
    EXPECT_EQ(second.waitForExit(), 0) << second.error();
}

}  // namespace
}  // namespace quillora
