#include "foundation/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Crypto.h"

namespace quillora::foundation::files {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int errorNumber)
{
    throw FileError(what + " " + path.string() + ": " + std::strerror(errorNumber), errorNumber);
}

// Closes a descriptor once, reporting the failure of an explicit close.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    int close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

using WriteSystemCall = std::function<ssize_t(int fd, const void* buffer, size_t size)>;

void writeAll(int fd, std::span<const uint8_t> contents, const WriteSystemCall& writeSystemCall, const fs::path& path)
{
    size_t written = 0;
    while (written < contents.size()) {
        const size_t remaining = contents.size() - written;
        const ssize_t result = writeSystemCall ? writeSystemCall(fd, contents.data() + written, remaining)
                                               : ::write(fd, contents.data() + written, remaining);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("Cannot write", path, errno);
        }
        if (result == 0) {
            fail("Cannot write", path, ENOSPC);
        }
        written += static_cast<size_t>(result);
    }
}

constexpr size_t kRandomTagBytes = 6;

std::string temporaryPrefix(const fs::path& path) { return "." + path.filename().string() + ".tmp-"; }

bool isRandomTag(std::string_view tag)
{
    return tag.size() == 2 * kRandomTagBytes &&
           std::all_of(tag.begin(), tag.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// A process that exists, or that we may not signal, is alive; only a missing one is gone.
bool isProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// The process id of "<prefix><pid>-<tag>" when the name has that form and isTag(tag) holds.
std::optional<pid_t> writerOfTemporary(std::string_view name, std::string_view prefix,
                                       const std::function<bool(std::string_view)>& isTag)
{
    if (!name.starts_with(prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(prefix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9) {
        return std::nullopt;
    }
    pid_t pid = 0;
    for (const char digit : name.substr(0, dash)) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (digit - '0');
    }
    if (pid <= 0 || !isTag(name.substr(dash + 1))) {
        return std::nullopt;
    }
    return pid;
}

// Creates a new, empty temporary file beside `path` and returns its name and descriptor.
std::pair<fs::path, int> createTemporaryBeside(const fs::path& path, mode_t mode)
{
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    removeStaleTemporaryFiles(folder, temporaryPrefix(path), isRandomTag);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path candidate =
            folder / temporaryFileName(temporaryPrefix(path), crypto::hexEncoded(crypto::randomBytes(kRandomTagBytes)));
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            return {candidate, fd};
        }
        if (errno != EEXIST) {
            fail("Cannot create a temporary file for", path, errno);
        }
    }
    fail("Cannot create a temporary file for", path, EEXIST);
}

void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // the rename has happened; a folder that cannot be flushed changes nothing
        ::close(fd);
    }
}

// Writes a new file beside `path` with `fill(fd)`, gives it `finalMode` when set, flushes it and
// renames it over `path`; on any failure the new file is removed and FileError thrown.
void replaceThroughTemporary(const fs::path& path, mode_t creationMode, std::optional<mode_t> finalMode,
                             const std::function<void(int fd)>& fill)
{
    auto [temporary, rawFd] = createTemporaryBeside(path, creationMode);
    FileDescriptor fd(rawFd);
    try {
        fill(fd.get());
        if (finalMode && ::fchmod(fd.get(), *finalMode) != 0) {
            fail("Cannot set the permissions of", path, errno);
        }
        if (::fsync(fd.get()) != 0) {
            fail("Cannot flush", path, errno);
        }
        if (fd.close() != 0) {
            fail("Cannot write", path, errno);
        }
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            fail("Cannot replace", path, errno);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncFolder(path.has_parent_path() ? path.parent_path() : fs::path("."));
}

fs::path homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    throw FileError("Cannot find the home folder: HOME is unset and the user has no password entry", ENOENT);
}

fs::path xdgDirectory(const char* variable, const char* defaultBelowHome)
{
    if (const char* value = std::getenv(variable); value && fs::path(value).is_absolute()) {
        return value;
    }
    return homeDirectory() / defaultBelowHome;
}

}  // namespace

bool FileError::isNotFound() const { return errorNumber_ == ENOENT; }

std::string temporaryFileName(std::string_view prefix, std::string_view tag)
{
    return std::string(prefix) + std::to_string(::getpid()) + "-" + std::string(tag);
}

void removeStaleTemporaryFiles(const fs::path& folder, std::string_view prefix,
                               const std::function<bool(std::string_view)>& isTag)
{
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const std::optional<pid_t> writer = writerOfTemporary(name, prefix, isTag);
        std::error_code statusError;
        if (writer && !isProcessAlive(*writer) && entry->symlink_status(statusError).type() == fs::file_type::regular) {
            ::unlink(entry->path().c_str());
        }
    }
}

std::optional<std::string> fileReadProblem(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? path.string() + " does not exist"
                               : path.string() + " cannot be read: " + std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return path.string() + " is a folder, not a file";
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return path.string() + " cannot be read: " + std::strerror(errno);
    }
    ::close(fd);
    return std::nullopt;
}

Bytes readFile(const fs::path& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        fail("Cannot open", path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        fail("Cannot read", path, errno);
    }
    Bytes contents;
    contents.reserve(static_cast<size_t>(std::max<off_t>(info.st_size, 0)));
    uint8_t buffer[65536];
    while (true) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("Cannot read", path, errno);
        }
        if (count == 0) {
            return contents;
        }
        contents.insert(contents.end(), buffer, buffer + count);
    }
}

void writeFileAtomically(const fs::path& path, std::span<const uint8_t> contents, const AtomicWriteOptions& options)
{
    const mode_t mode = options.userOnly ? 0600 : 0666;
    replaceThroughTemporary(path, mode, options.userOnly ? std::optional<mode_t>(0600) : std::nullopt,
                            [&](int fd) { writeAll(fd, contents, options.writeSystemCall, path); });
}

void moveItem(const fs::path& from, const fs::path& to, const MoveOptions& options)
{
    const int renamed = options.renameSystemCall ? options.renameSystemCall(from.c_str(), to.c_str())
                                                 : ::rename(from.c_str(), to.c_str());
    if (renamed == 0) {
        return;
    }
    if (errno != EXDEV) {
        throw FileError("Cannot move " + from.string() + " to " + to.string() + ": " + std::strerror(errno), errno);
    }
    // Another file system: a copy that takes the destination's name only once it is whole.
    FileDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (source.get() < 0) {
        fail("Cannot open", from, errno);
    }
    if (::fstat(source.get(), &info) != 0) {
        fail("Cannot read", from, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        fail("Cannot move", from, EXDEV);  // only files are copied across file systems
    }
    replaceThroughTemporary(to, 0600, info.st_mode & 07777, [&](int copy) {
        std::vector<uint8_t> buffer(1 << 20);
        while (true) {
            const ssize_t count = ::read(source.get(), buffer.data(), buffer.size());
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail("Cannot read", from, errno);
            }
            if (count == 0) {
                return;
            }
            writeAll(copy, std::span(buffer.data(), static_cast<size_t>(count)), options.writeSystemCall, to);
        }
    });
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        fail("Cannot remove", from, error);
    }
}

void removeIgnoringErrors(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

void createDirectories(const fs::path& path)
{
    fs::path partial;
    for (const fs::path& component : path) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            continue;
        }
        const int error = errno;
        if (error == EEXIST && fs::is_directory(partial)) {
            continue;
        }
        fail("Cannot create the folder", partial, error == EEXIST ? ENOTDIR : error);
    }
}

fs::path configurationDirectory() { return xdgDirectory("XDG_CONFIG_HOME", ".config"); }

fs::path dataDirectory() { return xdgDirectory("XDG_DATA_HOME", ".local/share"); }

fs::path cacheDirectory() { return xdgDirectory("XDG_CACHE_HOME", ".cache"); }

fs::path desktopDirectory()
{
    const fs::path home = homeDirectory();
    std::ifstream file(configurationDirectory() / "user-dirs.dirs");
    std::string line;
    const std::string_view key = "XDG_DESKTOP_DIR=\"";
    while (std::getline(file, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        const size_t end = value.find('"');
        if (end == std::string::npos) continue;
        value.resize(end);
        if (value.rfind("$HOME", 0) == 0) value = home.string() + value.substr(5);
        if (fs::path(value).is_absolute()) return value;
    }
    return home / "Desktop";
}

std::string pathFromHome(const fs::path& path)
{
    const std::string text = path.lexically_normal().string();
    // The same home folder the XDG defaults are taken from.
    const char* home = std::getenv("HOME");
    if (home == nullptr || !fs::path(home).is_absolute()) {
        return text;
    }
    std::string prefix = fs::path(home).lexically_normal().string();
    while (prefix.size() > 1 && prefix.ends_with('/')) {
        prefix.pop_back();
    }
    if (prefix == "/") {
        return text;
    }
    if (text == prefix) {
        return "~";
    }
    if (text.starts_with(prefix + "/")) {
        return "~" + text.substr(prefix.size());
    }
    return text;
}

}  // namespace quillora::foundation::files
