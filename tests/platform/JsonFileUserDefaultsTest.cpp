#include "platform/linux/JsonFileUserDefaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "foundation/Files.h"
#include "foundation/VirtualTimeExecutor.h"
#include "support/StoppedChild.h"
#include "support/TestModelBuilder.h"

namespace quillora::platform {
namespace {

namespace fs = std::filesystem;
using foundation::Bytes;

class JsonFileUserDefaultsTest : public ::testing::Test {
protected:
    // A fresh domain over the file, as a new launch would make it.
    std::unique_ptr<JsonFileUserDefaults> open(JsonFileUserDefaults::WriteSystemCall writeSystemCall = {})
    {
        return std::make_unique<JsonFileUserDefaults>(
            file_, [this](const std::string& problem) { problems_.push_back(problem); }, std::move(writeSystemCall));
    }

    std::string contents(const fs::path& path) const
    {
        return std::string(foundation::asChars(foundation::files::readFile(path)));
    }

    void writeContents(const fs::path& path, std::string_view text) const
    {
        foundation::files::writeFileAtomically(path, foundation::asBytes(text));
    }

    static std::map<std::string, UserDefaultsValue> everything(const UserDefaults& defaults)
    {
        std::map<std::string, UserDefaultsValue> values;
        for (const std::string& key : defaults.keys()) {
            values.emplace(key, *defaults.value(key));
        }
        return values;
    }

    // The names of the files in the domain's folder.
    std::set<std::string> folderContents() const
    {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(file_.parent_path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    foundation::VirtualTimeExecutor executor_;
    testing::TemporaryDirectory folder_;
    fs::path file_ = folder_ / "Quillora" / "defaults.json";
    std::vector<std::string> problems_;
};

// Fails the writes of the files whose name contains `fragment` while `failing` is set, as a
// full disk would.
JsonFileUserDefaults::WriteSystemCall failWritesTo(std::string fragment, const bool& failing)
{
    return [fragment = std::move(fragment), &failing](int fd, const void* buffer, size_t size) -> ssize_t {
        const fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
        if (failing && target.filename().string().find(fragment) != std::string::npos) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, buffer, size);
    };
}

TEST_F(JsonFileUserDefaultsTest, TheStandardDomainLivesInTheConfigurationFolder)
{
    EXPECT_EQ(JsonFileUserDefaults::standardFilePath(),
              foundation::files::configurationDirectory() / "Quillora" / "defaults.json");
}

TEST_F(JsonFileUserDefaultsTest, EveryValueSurvivesAReloadWithItsType)
{
    const UserDefaultsDictionary stored = {
        {"bool", true},
        {"integer one", 1},
        {"real one", 1.0},
        {"real", -0.125},
        {"tiny real", 5e-324},
        {"largest integer", std::numeric_limits<int64_t>::max()},
        {"smallest integer", std::numeric_limits<int64_t>::min()},
        {"infinity", -std::numeric_limits<double>::infinity()},
        {"string", "Grüße \"quoted\" \\ ⌥Tab 🎉"},
        {"empty string", ""},
        {"data", Bytes{0x00, 0x0f, 0xab, 0xff}},
        {"empty data", Bytes{}},
        {"array", UserDefaultsArray{1, 1.0, "1", true, Bytes{1}}},
        {"nested",
         UserDefaultsDictionary{{"list", UserDefaultsArray{UserDefaultsDictionary{{"k", false}}}}, {"", "empty key"}}},
    };
    {
        auto defaults = open();
        for (const auto& [key, value] : stored) {
            defaults->set(key, value);
        }
        defaults->set("not a number", std::numeric_limits<double>::quiet_NaN());
    }
    const auto reloaded = open();
    EXPECT_TRUE(std::isnan(*reloaded->doubleValue("not a number")));
    reloaded->remove("not a number");
    EXPECT_EQ(everything(*reloaded), (std::map<std::string, UserDefaultsValue>(stored.begin(), stored.end())));
    EXPECT_EQ(reloaded->integerValue("real one"), std::nullopt);
    EXPECT_EQ(reloaded->integerValue("integer one"), 1);
    EXPECT_TRUE(problems_.empty());
}

TEST_F(JsonFileUserDefaultsTest, ABurstOfChangesIsReadAtOnceAndWrittenOnceAfterTheTurn)
{
    int fileWrites = 0;
    auto defaults = open([&fileWrites](int fd, const void* buffer, size_t size) {
        ++fileWrites;
        return ::write(fd, buffer, size);
    });
    // What the settings store does at start-up: every one of its keys written back.
    for (int key = 0; key < 36; ++key) {
        defaults->set("setting" + std::to_string(key), key);
    }
    defaults->remove("setting0");
    EXPECT_EQ(defaults->integerValue("setting35"), 35);
    EXPECT_EQ(defaults->value("setting0"), std::nullopt);
    EXPECT_FALSE(fs::exists(file_)) << "nothing is written inside the turn that changed the values";

    executor_.runUntilIdle();
    ASSERT_TRUE(defaults->flush());
    EXPECT_EQ(fileWrites, 1);
    EXPECT_EQ(open()->keys().size(), 35u) << "a second domain opened after the write sees every value";
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next burst writes the backup (the file as it was) and the file, once each.
    for (int key = 0; key < 36; ++key) {
        defaults->set("setting" + std::to_string(key), -key);
    }
    executor_.runUntilIdle();
    ASSERT_TRUE(defaults->flush());
    EXPECT_EQ(fileWrites, 3);
    EXPECT_EQ(JsonFileUserDefaults(defaults->backupFile()).integerValue("setting35"), 35);
    EXPECT_EQ(open()->integerValue("setting35"), -35);
    EXPECT_EQ(folderContents(), (std::set<std::string>{"defaults.json", "defaults.json.bak"}));
    EXPECT_TRUE(problems_.empty());
}

TEST_F(JsonFileUserDefaultsTest, NothingIsLostWhenTheDomainGoesAwayRightAfterAChange)
{
    auto defaults = open();
    defaults->set("quilloraUserName", "Ada");
    defaults.reset();
    EXPECT_EQ(open()->stringValue("quilloraUserName"), "Ada");
    executor_.runUntilIdle();  // the end-of-turn write finds the domain gone
    EXPECT_TRUE(problems_.empty());
}

TEST_F(JsonFileUserDefaultsTest, ATruncatedFileIsKeptAsideAndTheLastGoodCopyRestored)
{
    {
        auto defaults = open();
        defaults->set("quilloraUserName", "Ada");
        defaults->set("quilloraDebounceMilliseconds", 25);
        ASSERT_TRUE(defaults->flush());
        defaults->set("cloud-openai-model-id", "gpt-4.1-mini");
    }
    const std::string whole = contents(file_);
    const std::string truncated = whole.substr(0, whole.size() / 2);
    writeContents(file_, truncated);

    const auto defaults = open();
    // The backup is the file as it was before the last write: every other key is there.
    EXPECT_EQ(defaults->stringValue("quilloraUserName"), "Ada");
    EXPECT_EQ(defaults->integerValue("quilloraDebounceMilliseconds"), 25);
    EXPECT_EQ(defaults->value("cloud-openai-model-id"), std::nullopt);

    const fs::path aside = folder_ / "Quillora" / "defaults.json.corrupt-1";
    EXPECT_EQ(contents(aside), truncated);
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_NE(problems_[0].find(file_.string()), std::string::npos) << problems_[0];
    EXPECT_NE(problems_[0].find(aside.string()), std::string::npos) << problems_[0];
    EXPECT_NE(problems_[0].find("restored"), std::string::npos) << problems_[0];
    EXPECT_EQ(problems_[0].find("Ada"), std::string::npos) << "reports never quote values";

    // The restored values are written back, so the next launch is clean.
    problems_.clear();
    ASSERT_TRUE(defaults->flush());
    EXPECT_EQ(open()->stringValue("quilloraUserName"), "Ada");
    EXPECT_TRUE(problems_.empty());
}

TEST_F(JsonFileUserDefaultsTest, UnusableFilesAreReportedAndNeverOverwritten)
{
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"not JSON", "{\"format\": 1, \"values\": {\"k\": {\"string\": \"sk-secret"},
        {"empty", ""},
        {"another format", R"({"format": 2, "values": {}})"},
        {"no values", R"({"format": 1})"},
        {"untagged value", R"({"format": 1, "values": {"k": true}})"},
        {"unknown type", R"({"format": 1, "values": {"k": {"date": 3}}})"},
        {"type mismatch", R"({"format": 1, "values": {"k": {"integer": "3"}}})"},
        {"fractional integer", R"({"format": 1, "values": {"k": {"integer": 1.5}}})"},
        {"integer out of range", R"({"format": 1, "values": {"k": {"integer": 9223372036854775808}}})"},
        {"data not hexadecimal", R"({"format": 1, "values": {"k": {"data": "0g"}}})"},
        {"bad element", R"({"format": 1, "values": {"k": {"array": [{"real": "sk-secret"}]}}})"},
    };
    int number = 0;
    for (const auto& [name, text] : damaged) {
        fs::create_directories(file_.parent_path());
        writeContents(file_, text);
        problems_.clear();

        const auto defaults = open();
        EXPECT_TRUE(defaults->keys().empty()) << name;
        const fs::path aside = folder_ / "Quillora" / ("defaults.json.corrupt-" + std::to_string(++number));
        EXPECT_EQ(contents(aside), text) << name;
        ASSERT_EQ(problems_.size(), 1u) << name;
        EXPECT_NE(problems_[0].find("start empty"), std::string::npos) << name << ": " << problems_[0];
        EXPECT_EQ(problems_[0].find("sk-secret"), std::string::npos) << name << ": " << problems_[0];
        EXPECT_FALSE(fs::exists(file_)) << name;
    }
}

TEST_F(JsonFileUserDefaultsTest, AnUnusableBackupIsKeptAsideToo)
{
    fs::create_directories(file_.parent_path());
    writeContents(file_, "{");
    writeContents(folder_ / "Quillora" / "defaults.json.bak", "[]");

    const auto defaults = open();
    EXPECT_TRUE(defaults->keys().empty());
    EXPECT_EQ(contents(folder_ / "Quillora" / "defaults.json.corrupt-1"), "{");
    EXPECT_EQ(contents(folder_ / "Quillora" / "defaults.json.bak.corrupt-1"), "[]");
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_NE(problems_[0].find("backup cannot be used either"), std::string::npos) << problems_[0];
}

TEST_F(JsonFileUserDefaultsTest, AFullDiskKeepsTheFileAndBackupIsReportedOnceAndRetriedAtTheNextChange)
{
    bool diskFull = false;
    auto defaults = open(failWritesTo("defaults.json", diskFull));
    defaults->set("first", 1);
    ASSERT_TRUE(defaults->flush());
    defaults->set("kept", 2);
    ASSERT_TRUE(defaults->flush());
    const std::string file = contents(file_);
    const std::string backup = contents(defaults->backupFile());

    diskFull = true;
    defaults->set("pending", 3);
    EXPECT_FALSE(defaults->flush()) << "a change that is not on disk is never reported as saved";
    defaults->set("later", 4);
    EXPECT_FALSE(defaults->flush());
    ASSERT_EQ(problems_.size(), 1u) << "reported once, not at every change that tries again";
    EXPECT_NE(problems_[0].find("could not be saved"), std::string::npos) << problems_[0];
    EXPECT_EQ(contents(file_), file);
    EXPECT_EQ(contents(defaults->backupFile()), backup);
    EXPECT_EQ(defaults->integerValue("pending"), 3);  // still readable in this run
    EXPECT_EQ(folderContents(), (std::set<std::string>{"defaults.json", "defaults.json.bak"}));

    diskFull = false;
    defaults->set("after", 5);
    EXPECT_TRUE(defaults->flush());
    EXPECT_EQ(open()->keys(), (std::vector<std::string>{"after", "first", "kept", "later", "pending"}));
    EXPECT_EQ(problems_.size(), 1u);
}

TEST_F(JsonFileUserDefaultsTest, ABackupThatCannotBeReplacedIsReportedAndKeepsItsContents)
{
    bool backupFails = false;
    auto defaults = open(failWritesTo("defaults.json.bak", backupFails));
    defaults->set("first", 1);
    ASSERT_TRUE(defaults->flush());
    defaults->set("second", 2);
    ASSERT_TRUE(defaults->flush());
    const std::string backup = contents(defaults->backupFile());

    backupFails = true;
    defaults->set("third", 3);
    EXPECT_TRUE(defaults->flush()) << "the values themselves are saved";
    ASSERT_EQ(problems_.size(), 1u);
    EXPECT_NE(problems_[0].find("backup"), std::string::npos) << problems_[0];
    EXPECT_EQ(contents(defaults->backupFile()), backup);
    EXPECT_EQ(open()->integerValue("third"), 3);
}

// Writes half of the bytes of the defaults file's temporary, then stops, as a process killed
// in the middle of a write would.
JsonFileUserDefaults::WriteSystemCall stopHalfwayThroughTheFile(const std::function<void()>& stopHere)
{
    return [stopHere](int fd, const void* buffer, size_t size) -> ssize_t {
        const fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
        if (target.filename().string().starts_with(".defaults.json.tmp-")) {
            (void)!::write(fd, buffer, size / 2);
            ::fsync(fd);
            stopHere();
        }
        return ::write(fd, buffer, size);
    };
}

TEST_F(JsonFileUserDefaultsTest, TemporariesOfKilledWritersAreRemovedAndThoseOfLiveOnesKept)
{
    open()->set("quilloraUserName", "Ada");
    const std::string whole = contents(file_);
    const auto writeInChild = [this](const std::function<void()>& stopHere) {
        JsonFileUserDefaults defaults(file_, {}, stopHalfwayThroughTheFile(stopHere));
        defaults.set("quilloraUserName", "Grace");
        defaults.flush();
    };
    testing::StoppedChild killed(writeInChild);
    testing::StoppedChild live(writeInChild);
    ASSERT_TRUE(killed.reached());
    ASSERT_TRUE(live.reached());
    const std::string killedTemporary = ".defaults.json.tmp-" + std::to_string(killed.pid()) + "-";
    const std::string liveTemporary = ".defaults.json.tmp-" + std::to_string(live.pid()) + "-";
    const pid_t gone = killed.pid();
    killed.kill();
    // Names a writer of this domain never makes, with the process id of a process that is gone.
    const std::vector<std::string> foreign = {
        ".defaults.json.tmp-" + std::to_string(gone) + "-notours",
        ".notes.json.tmp-" + std::to_string(gone) + "-00112233aabb",
        "defaults.json.tmp-" + std::to_string(gone) + "-00112233aabb",
    };
    for (const std::string& name : foreign) {
        writeContents(file_.parent_path() / name, "kept");
    }
    const auto startingWith = [this, &foreign](const std::string& prefix) {
        const std::set<std::string> names = folderContents();
        return std::count_if(names.begin(), names.end(), [&](const std::string& name) {
            return name.starts_with(prefix) && std::find(foreign.begin(), foreign.end(), name) == foreign.end();
        });
    };
    ASSERT_EQ(startingWith(killedTemporary), 1);

    // The final file is the old one, whole; the next write removes the killed writer's
    // temporary only.
    auto defaults = open();
    EXPECT_EQ(contents(file_), whole);
    EXPECT_EQ(defaults->stringValue("quilloraUserName"), "Ada");
    defaults->set("quilloraUserName", "Lin");
    ASSERT_TRUE(defaults->flush());
    EXPECT_EQ(startingWith(killedTemporary), 0);
    EXPECT_EQ(startingWith(liveTemporary), 1);
    for (const std::string& name : foreign) {
        EXPECT_EQ(contents(file_.parent_path() / name), "kept") << name;
    }

    live.kill();
    defaults->set("quilloraUserName", "Mae");
    ASSERT_TRUE(defaults->flush());
    EXPECT_EQ(startingWith(liveTemporary), 0);
    EXPECT_EQ(open()->stringValue("quilloraUserName"), "Mae");
    EXPECT_TRUE(problems_.empty());
}

}  // namespace
}  // namespace quillora::platform
