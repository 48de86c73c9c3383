#include "platform/linux/ProgramFileHandOff.h"

#include "foundation/Files.h"
#include "platform/sim/SimulatedApplicationObject.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillora::platform {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string readText(const fs::path& path)
{
    const foundation::Bytes bytes = foundation::files::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Records the relaunch notice in the application object's journal, so that its order shows.
class JournalDelegate final : public SoftwareUpdaterDelegate {
public:
    explicit JournalDelegate(SimulatedApplicationObject& application) : application_(application) {}
    void updaterWillRelaunchApplication() override { application_.setActivationPolicy(ActivationPolicy::regular); }

private:
    SimulatedApplicationObject& application_;
};

class ProgramFileHandOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "quillora-handoff-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        program_ = folder_ / "Quillora.AppImage";
        writeText(program_, "old program");
        fs::permissions(program_, fs::perms(0755));
        verified_ = folder_ / "verified";
        writeText(verified_, "new program");
        fs::permissions(verified_, fs::perms(0600));
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::ranges::sort(names);
        return names;
    }

    fs::path folder_;
    fs::path program_;
    fs::path verified_;
    SimulatedApplicationObject application_;
};

TEST_F(ProgramFileHandOffTest, ReplacesTheProgramThenRelaunchesWithTheSameArguments)
{
    ProgramFileHandOff handOff(application_, program_.string(), {"/old/path/quillora", "-quillora-debug", "x y"});
    JournalDelegate delegate(application_);

    EXPECT_EQ(handOff.install(verified_, &delegate), HandOffOutcome::installed);

    EXPECT_EQ(readText(program_), "new program");
    EXPECT_EQ(fs::status(program_).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"Quillora.AppImage"}));
    // The notice (recorded as a policy change here) comes before the relaunch and terminate.
    EXPECT_EQ(application_.journal(),
              (std::vector<std::string>{"policy regular", "relaunch " + program_.string(), "terminate"}));
    EXPECT_EQ(application_.relaunch()->arguments,
              (std::vector<std::string>{program_.string(), "-quillora-debug", "x y"}));
}

TEST_F(ProgramFileHandOffTest, AnUnwritableFolderReplacesNothing)
{
    ProgramFileHandOff handOff(application_, program_.string(), {"quillora"}, [](const char*, const char*) {
        errno = EACCES;
        return -1;
    });
    JournalDelegate delegate(application_);

    EXPECT_EQ(handOff.install(verified_, &delegate), HandOffOutcome::programNotWritable);

    EXPECT_EQ(readText(program_), "old program");
    EXPECT_EQ(readText(verified_), "new program");
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"Quillora.AppImage", "verified"}));
    EXPECT_TRUE(application_.journal().empty());
}

TEST_F(ProgramFileHandOffTest, WithoutAProgramPathNothingIsReplaced)
{
    ProgramFileHandOff handOff(application_, std::nullopt, {"quillora"});
    EXPECT_EQ(handOff.install(verified_, nullptr), HandOffOutcome::programNotWritable);
    EXPECT_TRUE(application_.journal().empty());
}

}  // namespace
}  // namespace quillora::platform
