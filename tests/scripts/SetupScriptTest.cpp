// scripts/setup and scripts/run run against stand-ins: a copy of the script sits in a scratch
// tree beside recording stand-ins of the scripts it calls, and PATH holds only recording
// stand-ins for dpkg-query, apt-get, sudo, id, npm and cmake plus links to the few real tools
// the scripts use, so that no real package manager or build is ever reached.

#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillora {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeExecutable(const fs::path& path, const std::string& contents)
{
    std::ofstream(path) << contents;
    fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// The first executable named `tool` on the test's own PATH.
fs::path realTool(const std::string& tool)
{
    std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
    for (std::string folder; std::getline(path, folder, ':');) {
        const fs::path candidate = fs::path(folder) / tool;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

struct Machine {
    std::string missingPackages;  // space-separated; dpkg-query reports these as not installed
    bool root = true;
    bool hasSudo = true;
    int aptStatus = 0;
    // What scripts/test passes: the packages of the tests too.
    std::vector<std::string> arguments = {"--tests"};
};

struct Outcome {
    int exitStatus = -1;
    std::string out;
    std::string err;
    std::vector<std::string> calls;  // one line per stand-in call, in order
};

class SetupScriptTest : public ::testing::Test {
protected:
    Outcome runSetup(const Machine& machine) { return runScript("setup", machine); }

    // Runs scripts/<name> of the scratch tree; the other scripts of the tree record their calls.
    Outcome runScript(const std::string& name, const Machine& machine)
    {
        const char* sourceRoot = std::getenv("QUILLORA_SOURCE_DIR");
        if (sourceRoot == nullptr) {
            ADD_FAILURE() << "QUILLORA_SOURCE_DIR is not set; run this test through CTest";
            return {};
        }
        const fs::path root = scratch_ / "tree";
        const fs::path bin = scratch_ / "bin";
        const fs::path calls = scratch_ / "calls";
        fs::create_directories(root / "scripts");
        fs::create_directories(bin);
        const auto recording = [&](const std::string& tool) {
            return "#!/bin/sh\necho " + tool + " \"$@\" >>'" + calls.string() + "'\n";
        };
        for (const char* script : {"setup", "build-llama"}) {
            writeExecutable(root / "scripts" / script, recording(std::string("scripts/") + script));
        }
        writeExecutable(root / "scripts" / name, readFile(fs::path(sourceRoot) / "scripts" / name));
        writeExecutable(bin / "cmake", recording("cmake"));

        for (const char* tool : {"bash", "dirname", "awk", "cat"}) {
            const fs::path real = realTool(tool);
            if (real.empty()) {
                ADD_FAILURE() << tool << " is not on PATH";
                return {};
            }
            fs::create_symlink(real, bin / tool);
        }
        // Like the real one, dpkg-query lists what it knows and exits 1 when a package is
        // not installed.
        writeExecutable(bin / "dpkg-query", "#!/bin/sh\nmissing=' " + machine.missingPackages + " '\n" + R"(status=0
for p in "$@"; do
  case "$p" in -*) continue ;; esac
  case "$missing" in
    *" $p "*) echo "dpkg-query: no packages found matching $p" >&2; status=1 ;;
    *) echo "$p install ok installed" ;;
  esac
done
exit $status
)");
        writeExecutable(bin / "apt-get", recording("apt-get") + "exit " + std::to_string(machine.aptStatus) + "\n");
        writeExecutable(bin / "id", std::string("#!/bin/sh\necho ") + (machine.root ? "0" : "1000") + "\n");
        writeExecutable(bin / "npm", "#!/bin/sh\n");
        if (machine.hasSudo) {
            writeExecutable(bin / "sudo", "#!/bin/sh\nprintf 'sudo ' >>'" + calls.string() + "'\nexec \"$@\"\n");
        }

        const fs::path out = scratch_ / "out";
        const fs::path err = scratch_ / "err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string script = (root / "scripts" / name).string();
        const std::string pathVariable = "PATH=" + bin.string();
        const std::string homeVariable = "HOME=" + scratch_.path().string();
        std::vector<char*> argv{const_cast<char*>(script.c_str())};
        for (const std::string& argument : machine.arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        char* envp[] = {const_cast<char*>(pathVariable.c_str()), const_cast<char*>(homeVariable.c_str()), nullptr};
        pid_t child = 0;
        const int spawned = posix_spawn(&child, script.c_str(), &actions, nullptr, argv.data(), envp);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "could not start " << script << ": error " << spawned;
            return {};
        }
        int status = 0;
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readFile(out), readFile(err),
                lines(readFile(calls))};
    }

    testing::TemporaryDirectory scratch_;
};

TEST_F(SetupScriptTest, InstallsExactlyTheMissingPackagesOrSaysHowTo)
{
    const std::string install = "apt-get install -y -qq --no-install-recommends hunspell-en-us xvfb";
    const std::string byHand = "apt-get install --no-install-recommends hunspell-en-us xvfb";
    struct Case {
        const char* name;
        Machine machine;
        bool succeeds;
        std::vector<std::string> calls;
        std::string out;
        std::vector<std::string> errorMentions;  // empty: nothing on stderr at all
    };
    const std::vector<Case> cases = {
        {"nothing missing", {""}, true, {"scripts/build-llama"}, "", {}},
        {"missing, as root",
         {"hunspell-en-us xvfb"},
         true,
         {"apt-get update -qq", install, "scripts/build-llama"},
         "setup: installing hunspell-en-us xvfb\n",
         {}},
        {"missing, through sudo",
         {"hunspell-en-us xvfb", false},
         true,
         {"sudo apt-get update -qq", "sudo " + install, "scripts/build-llama"},
         "setup: installing hunspell-en-us xvfb\n",
         {}},
        {"apt-get fails",
         {"hunspell-en-us xvfb", true, true, 100},
         false,
         {"apt-get update -qq"},
         "setup: installing hunspell-en-us xvfb\n",
         {"hunspell-en-us xvfb", byHand}},
        {"apt-get fails through sudo",
         {"hunspell-en-us xvfb", false, true, 100},
         false,
         {"sudo apt-get update -qq"},
         "setup: installing hunspell-en-us xvfb\n",
         {"sudo " + byHand}},
        {"neither root nor sudo", {"hunspell-en-us xvfb", false, false}, false, {}, "", {"root or sudo", byHand}},
        // Without --tests, only what the program needs: xvfb is a test package.
        {"the program's packages alone",
         {"hunspell-en-us xvfb", true, true, 0, {}},
         true,
         {"apt-get update -qq", "apt-get install -y -qq --no-install-recommends hunspell-en-us", "scripts/build-llama"},
         "setup: installing hunspell-en-us\n",
         {}},
        {"only test packages missing, without --tests",
         {"xvfb openbox libgtest-dev", true, true, 0, {}},
         true,
         {"scripts/build-llama"},
         "",
         {}},
        {"an unknown option", {"", true, true, 0, {"--everything"}}, false, {}, "", {"usage: scripts/setup [--tests]"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(scratch_ / "tree");
        fs::remove_all(scratch_ / "bin");
        fs::remove(scratch_ / "calls");
        const Outcome outcome = runSetup(testCase.machine);
        EXPECT_EQ(outcome.exitStatus == 0, testCase.succeeds) << outcome.err;
        EXPECT_EQ(outcome.calls, testCase.calls);
        EXPECT_EQ(outcome.out, testCase.out);
        if (testCase.errorMentions.empty()) {
            EXPECT_EQ(outcome.err, "");
        }
        for (const std::string& mention : testCase.errorMentions) {
            EXPECT_NE(outcome.err.find(mention), std::string::npos) << outcome.err;
        }
    }
}

TEST_F(SetupScriptTest, RunAnswersHelpWithoutSettingUpOrBuilding)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        fs::remove_all(scratch_ / "tree");
        fs::remove_all(scratch_ / "bin");
        fs::remove(scratch_ / "calls");
        const Outcome outcome = runScript("run", {"", true, true, 0, {option}});
        EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
        EXPECT_TRUE(outcome.out.starts_with("Usage: scripts/run")) << outcome.out;
        EXPECT_NE(outcome.out.find("--simulated-desktop"), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(outcome.calls.empty()) << "nothing was set up, configured or built";
    }
}

}  // namespace
}  // namespace quillora
