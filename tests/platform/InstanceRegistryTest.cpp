#include "platform/linux/InstanceRegistry.h"

#include "app/QuilloraSingleInstanceGuard.h"
#include "foundation/ProcessInfo.h"
#include "support/TestModelBuilder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {
namespace {

namespace fs = std::filesystem;

constexpr int timeoutMilliseconds = 10'000;

// A copy of the probe program, registered in the registry under `runtime`.
class Probe {
public:
    Probe(const fs::path& runtime, const std::string& bundleIdentifier, bool polite)
    {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::string program = QUILLORA_INSTANCE_PROBE;
        std::string identifier = bundleIdentifier;
        std::string mode = polite ? "polite" : "stubborn";
        char* argv[] = {program.data(), identifier.data(), mode.data(), nullptr};
        std::string runtimeVariable = "XDG_RUNTIME_DIR=" + runtime.string();
        char* envp[] = {runtimeVariable.data(), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        output_ = fds[0];
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        EXPECT_TRUE(waitForOutput("ready\n"));
    }
    ~Probe()
    {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            waitForExit();
        }
        ::close(output_);
        ::close(pidfd_);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    pid_t pid() const { return pid_; }

    // Whether the probe printed `text` (by now or within the timeout).
    bool waitForOutput(std::string_view text)
    {
        while (text_.find(text) == std::string::npos) {
            pollfd readable{.fd = output_, .events = POLLIN, .revents = 0};
            if (::poll(&readable, 1, timeoutMilliseconds) != 1) {
                return false;
            }
            char buffer[256];
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0) {
                return text_.find(text) != std::string::npos;
            }
            text_.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }
    bool gotTerminate() { return waitForOutput("term\n"); }
    const std::string& output() const { return text_; }
    bool hasExited()
    {
        pollfd exited{.fd = pidfd_, .events = POLLIN, .revents = 0};
        return ::poll(&exited, 1, 0) == 1;
    }
    // The wait status once it has exited; none when it runs on past the timeout.
    std::optional<int> waitForExit()
    {
        if (!status_) {
            pollfd exited{.fd = pidfd_, .events = POLLIN, .revents = 0};
            int status = 0;
            if (::poll(&exited, 1, timeoutMilliseconds) == 1 && ::waitpid(pid_, &status, 0) == pid_) {
                status_ = status;
            }
        }
        return status_;
    }
    bool wasKilled()
    {
        const std::optional<int> status = waitForExit();
        return status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int pidfd_ = -1;
    std::string text_;
    std::optional<int> status_;
};

class InstanceRegistryTest : public ::testing::Test {
protected:
    void enforce(const std::function<void()>& duringTheWait)
    {
        QuilloraSingleInstanceGuard::enforce(identifier, ::getpid(), false,
                                             {.instances = registry, .sleep = [&](double) { duringTheWait(); }});
    }
    fs::path folder() const { return runtime / "quillora-instances" / identifier; }

    const std::string identifier = "dev.quillora.app";
    testing::TemporaryDirectory runtime;
    const foundation::ProcessInfo::Override process{
        foundation::ProcessInfo({{"XDG_RUNTIME_DIR", runtime.path().string()}}, {"quillora"})};
    InstanceRegistry registry;
};

TEST_F(InstanceRegistryTest, TheGuardAsksPolitelyThenForcesOnlyCopiesOfTheSameApplication)
{
    Probe polite(runtime.path(), identifier, true);
    Probe stubborn(runtime.path(), identifier, false);
    Probe other(runtime.path(), "dev.quillora.other", false);
    struct stat info {};
    ASSERT_EQ(::stat((folder() / (std::to_string(polite.pid()) + ".lock")).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    ASSERT_EQ(::stat((runtime / "quillora-instances").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    enforce([&] {
        EXPECT_TRUE(stubborn.gotTerminate());
        EXPECT_TRUE(polite.waitForExit().has_value());
    });
    EXPECT_TRUE(polite.gotTerminate());
    ASSERT_TRUE(polite.waitForExit().has_value());
    EXPECT_TRUE(WIFEXITED(*polite.waitForExit()));
    EXPECT_TRUE(stubborn.wasKilled());
    // The other application's copy runs on, and the one request to quit it sees is ours.
    EXPECT_FALSE(other.hasExited());
    ASSERT_EQ(::kill(other.pid(), SIGTERM), 0);
    EXPECT_TRUE(other.gotTerminate());
    EXPECT_EQ(other.output().find("term"), other.output().rfind("term"));
}

TEST_F(InstanceRegistryTest, StaleAndForeignLockFilesAreNeverSignalled)
{
    Probe probe(runtime.path(), identifier, false);
    // A lock file whose copy is gone, and the probe's own file renamed after process 1: the
    // lock is held, but not by the process the name gives.
    std::ofstream(folder() / "2147483000.lock") << "";
    const fs::path own = folder() / (std::to_string(probe.pid()) + ".lock");
    fs::rename(own, folder() / "1.lock");

    const std::vector<ApplicationInstance> listed = registry.runningInstances();
    EXPECT_TRUE(listed.empty()) << listed.size();
    EXPECT_FALSE(fs::exists(folder() / "2147483000.lock"));
    EXPECT_TRUE(fs::exists(folder() / "1.lock"));
    EXPECT_FALSE(registry.terminate({identifier, 1, false}));
    EXPECT_FALSE(registry.forceTerminate({identifier, probe.pid(), false}));

    bool waited = false;
    enforce([&] { waited = true; });
    EXPECT_FALSE(waited);
    EXPECT_FALSE(probe.hasExited());
    fs::rename(folder() / "1.lock", own);
    EXPECT_EQ(registry.runningInstances(), (std::vector<ApplicationInstance>{{identifier, probe.pid(), false}}));
}

TEST_F(InstanceRegistryTest, RegistrationListsItselfAndEndsWithTheRegistry)
{
    {
        InstanceRegistry own;
        own.registerRunningCopy(identifier);
        EXPECT_EQ(registry.runningInstances(), (std::vector<ApplicationInstance>{{identifier, ::getpid(), false}}));
        EXPECT_FALSE(registry.terminate({identifier, ::getpid(), false}));
        EXPECT_THROW(InstanceRegistry().registerRunningCopy("../escape"), std::runtime_error);
    }
    EXPECT_TRUE(registry.runningInstances().empty());
}

TEST_F(InstanceRegistryTest, ARegistryFolderOfAnotherUserIsRefused)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    fs::create_directory(runtime / "quillora-instances");
    ASSERT_EQ(::chmod((runtime / "quillora-instances").c_str(), 0700), 0);
    ASSERT_EQ(::chown((runtime / "quillora-instances").c_str(), 65534, 65534), 0);
    EXPECT_THROW(InstanceRegistry::registryFolder(), std::runtime_error);
    EXPECT_THROW(InstanceRegistry().registerRunningCopy(identifier), std::runtime_error);
    EXPECT_TRUE(registry.runningInstances().empty());
}

}  // namespace
}  // namespace quillora::platform
