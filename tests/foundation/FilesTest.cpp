#include "foundation/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>

namespace quillora::foundation::files {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(::testing::TempDir()) / "quillora-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static mode_t permissions(const fs::path& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        return info.st_mode & 0777;
    }

    fs::path folder_;
};

TEST_F(FilesTest, AtomicWriteCreatesAndReplacesWholeFiles)
{
    const fs::path file = folder_ / "settings.json";
    writeFileAtomically(file, utf8Bytes("first"));
    EXPECT_EQ(readFile(file), utf8Bytes("first"));
    writeFileAtomically(file, utf8Bytes("second, longer"));
    EXPECT_EQ(readFile(file), utf8Bytes("second, longer"));
    writeFileAtomically(file, Bytes{});
    EXPECT_TRUE(readFile(file).empty());
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.json"});
}

TEST_F(FilesTest, UserOnlyFilesAreMode0600)
{
    const fs::path file = folder_ / "history.sealed";
    const mode_t previous = ::umask(0);  // even a permissive umask must not widen it
    writeFileAtomically(file, utf8Bytes("secret"), {.userOnly = true});
    ::umask(previous);
    EXPECT_EQ(permissions(file), 0600u);
}

TEST_F(FilesTest, ShortWritesAreContinued)
{
    const fs::path file = folder_ / "data.bin";
    Bytes contents(10000);
    for (size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<uint8_t>(i * 7);
    }
    AtomicWriteOptions options;
    options.writeSystemCall = [](int fd, const void* buffer, size_t size) {
        return ::write(fd, buffer, std::min<size_t>(size, 333));
    };
    writeFileAtomically(file, contents, options);
    EXPECT_EQ(readFile(file), contents);
}

TEST_F(FilesTest, AWriteThatFailsPartWayLeavesThePreviousFileIntact)
{
    const fs::path file = folder_ / "profiles.json";
    writeFileAtomically(file, utf8Bytes("previous contents"));

    const Bytes replacement(4096, 'x');
    AtomicWriteOptions options;
    size_t calls = 0;
    options.writeSystemCall = [&calls](int fd, const void* buffer, size_t size) -> ssize_t {
        if (++calls == 1) {
            return ::write(fd, buffer, size / 2);  // half of the data reaches the disk
        }
        errno = ENOSPC;  // then the disk is full
        return -1;
    };
    try {
        writeFileAtomically(file, replacement, options);
        FAIL() << "expected FileError";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), ENOSPC);
        EXPECT_NE(error.message().find("profiles.json"), std::string::npos) << error.message();
    }
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(readFile(file), utf8Bytes("previous contents"));
    EXPECT_EQ(entries(), std::vector<std::string>{"profiles.json"});  // no temporary file left
}

TEST_F(FilesTest, ErrorsAreReportedWithTheirCause)
{
    try {
        readFile(folder_ / "missing");
        FAIL();
    } catch (const FileError& error) {
        EXPECT_TRUE(error.isNotFound());
    }
    EXPECT_THROW(readFile(folder_), FileError);  // a folder is not a file
    try {
        writeFileAtomically(folder_ / "no-such-folder" / "file", utf8Bytes("x"));
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(FilesTest, AFileThatCannotBeReadIsNamedWithWhatIsWrong)
{
    writeFileAtomically(folder_ / "model.gguf", utf8Bytes("GGUF"));
    const struct {
        fs::path path;
        std::optional<std::string> problem;
    } cases[] = {
        {folder_ / "model.gguf", std::nullopt},
        {folder_ / "missing.gguf", (folder_ / "missing.gguf").string() + " does not exist"},
        {folder_, folder_.string() + " is a folder, not a file"},
        {folder_ / "model.gguf" / "inner",
         (folder_ / "model.gguf" / "inner").string() + " cannot be read: Not a directory"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(fileReadProblem(testCase.path), testCase.problem) << testCase.path;
    }
}

TEST_F(FilesTest, TemporariesCarryTheirWritersProcessId)
{
    EXPECT_EQ(temporaryFileName(".a.tmp-", "tag"), ".a.tmp-" + std::to_string(::getpid()) + "-tag");
    // A stale temporary of this process is never taken for a dead writer's.
    const std::string own = temporaryFileName(".file.tmp-", "00112233aabb");
    writeFileAtomically(folder_ / own, utf8Bytes("x"));
    writeFileAtomically(folder_ / "file", utf8Bytes("y"));
    EXPECT_EQ(entries(), (std::vector<std::string>{own, "file"}));
}

TEST_F(FilesTest, CreateDirectoriesMakesPrivateFolders)
{
    const fs::path nested = folder_ / "Quillora" / "History";
    createDirectories(nested);
    createDirectories(nested);  // existing folders are fine
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(permissions(folder_ / "Quillora"), 0700u);

    writeFileAtomically(folder_ / "plain", utf8Bytes("x"));
    EXPECT_THROW(createDirectories(folder_ / "plain" / "below"), FileError);
}

// Fails the rename of a move as a second file system would, so that the copy runs.
int renameAcrossFileSystems(const char*, const char*)
{
    errno = EXDEV;
    return -1;
}

TEST_F(FilesTest, MoveRenamesOrCopiesAcrossFileSystemsReplacingTheDestination)
{
    const Bytes contents(3 * 1024 * 1024 + 17, 0x5a);  // several pieces of the copy
    for (const bool acrossFileSystems : {false, true}) {
        SCOPED_TRACE(acrossFileSystems ? "across file systems" : "one file system");
        writeFileAtomically(folder_ / "download", contents);
        ASSERT_EQ(::chmod((folder_ / "download").c_str(), 0640), 0);
        writeFileAtomically(folder_ / "model.gguf", utf8Bytes("older model"));
        MoveOptions options;
        if (acrossFileSystems) {
            options.renameSystemCall = renameAcrossFileSystems;
        }
        moveItem(folder_ / "download", folder_ / "model.gguf", options);
        EXPECT_EQ(readFile(folder_ / "model.gguf"), contents);
        EXPECT_EQ(permissions(folder_ / "model.gguf"), 0640u);
        EXPECT_EQ(entries(), std::vector<std::string>{"model.gguf"});
    }
}

TEST_F(FilesTest, AFailedMoveLeavesTheSourceWholeAndNoCopy)
{
    const Bytes contents(2 * 1024 * 1024 + 5, 0x11);
    writeFileAtomically(folder_ / "download", contents);
    int writes = 0;
    MoveOptions options;
    options.renameSystemCall = renameAcrossFileSystems;
    options.writeSystemCall = [&writes](int fd, const void* buffer, size_t size) -> ssize_t {
        if (++writes == 1) {
            return ::write(fd, buffer, size);  // the first piece reaches the disk
        }
        errno = ENOSPC;
        return -1;
    };
    try {
        moveItem(folder_ / "download", folder_ / "model.gguf", options);
        FAIL() << "expected FileError";
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), ENOSPC);
        EXPECT_NE(error.message().find("No space left on device"), std::string::npos) << error.message();
    }
    EXPECT_EQ(readFile(folder_ / "download"), contents);
    EXPECT_EQ(entries(), std::vector<std::string>{"download"});

    // Any other failure of the rename is the move's failure, without a copy.
    EXPECT_THROW(moveItem(folder_ / "missing", folder_ / "model.gguf"), FileError);
    EXPECT_EQ(entries(), std::vector<std::string>{"download"});
}

// Sets or unsets environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
public:
    void set(const char* name, const char* value)
    {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(FilesFolders, XdgVariablesOverrideTheHomeDefaults)
{
    ScopedEnvironment environment;
    environment.set("HOME", "/home/tester");
    environment.set("XDG_CONFIG_HOME", nullptr);
    environment.set("XDG_DATA_HOME", nullptr);
    environment.set("XDG_CACHE_HOME", nullptr);
    EXPECT_EQ(configurationDirectory(), fs::path("/home/tester/.config"));
    EXPECT_EQ(dataDirectory(), fs::path("/home/tester/.local/share"));
    EXPECT_EQ(cacheDirectory(), fs::path("/home/tester/.cache"));

    environment.set("XDG_CONFIG_HOME", "/tmp/config");
    environment.set("XDG_DATA_HOME", "/tmp/data");
    environment.set("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
    EXPECT_EQ(configurationDirectory(), fs::path("/tmp/config"));
    EXPECT_EQ(dataDirectory(), fs::path("/tmp/data"));
    EXPECT_EQ(cacheDirectory(), fs::path("/home/tester/.cache"));
}

}  // namespace
}  // namespace quillora::foundation::files
