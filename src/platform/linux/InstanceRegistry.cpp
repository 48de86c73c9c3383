#include "platform/linux/InstanceRegistry.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "foundation/ProcessInfo.h"

namespace quillora::platform {

namespace fs = std::filesystem;

namespace {

std::runtime_error systemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// A folder that is this user's own and private: created 0700 when missing, else checked.
void ensurePrivateFolder(const fs::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw systemError("Cannot create the instance registry " + folder.string());
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        throw systemError("Cannot read the instance registry " + folder.string());
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
        throw std::runtime_error("The instance registry " + folder.string() +
                                 " is not a private folder of this user; it is not used.");
    }
}

// Bundle identifiers become folder names: nothing that leaves the registry.
bool isFolderName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::optional<pid_t> processOfLockFile(const std::string& name)
{
    constexpr std::string_view suffix = ".lock";
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::string_view digits(name.data(), name.size() - suffix.size());
    pid_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value <= 0 || digits.front() == '0') {
        return std::nullopt;
    }
    return value;
}

// The process that holds a write lock on the open file; none when nobody else does.
std::optional<pid_t> lockHolder(int fd)
{
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &query) != 0 || query.l_type == F_UNLCK) {
        return std::nullopt;
    }
    return query.l_pid;
}

struct FileDescriptor {
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

// Whether `processIdentifier` holds the lock of its file in `folder`.
bool holdsItsLock(const fs::path& folder, pid_t processIdentifier)
{
    const fs::path path = folder / (std::to_string(processIdentifier) + ".lock");
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return file.fd >= 0 && lockHolder(file.fd) == processIdentifier;
}

}  // namespace

InstanceRegistry::InstanceRegistry() = default;

InstanceRegistry::~InstanceRegistry()
{
    if (registrationFd_ >= 0) {
        ::unlink(registrationPath_.c_str());
        ::close(registrationFd_);
    }
}

fs::path InstanceRegistry::registryFolder()
{
    const std::optional<std::string> runtime = foundation::ProcessInfo::current().environmentValue("XDG_RUNTIME_DIR");
    const fs::path folder = runtime && fs::path(*runtime).is_absolute()
                                ? fs::path(*runtime) / "quillora-instances"
                                : fs::temp_directory_path() / ("quillora-instances-" + std::to_string(::getuid()));
    ensurePrivateFolder(folder);
    return folder;
}

void InstanceRegistry::registerRunningCopy(const std::string& bundleIdentifier)
{
    if (registrationFd_ >= 0) {
        return;
    }
    if (!isFolderName(bundleIdentifier)) {
        throw std::runtime_error("The bundle identifier \"" + bundleIdentifier + "\" cannot name a registry folder.");
    }
    const fs::path folder = registryFolder() / bundleIdentifier;
    ensurePrivateFolder(folder);
    const std::string name = std::to_string(::getpid()) + ".lock";
    // Locked under a name that listing ignores, then renamed into place: a lister never sees
    // the file unlocked and takes it for a stale one.
    const fs::path temporary = folder / ("." + name + ".new");
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw systemError("Cannot create " + temporary.string());
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) != 0 || ::rename(temporary.c_str(), (folder / name).c_str()) != 0) {
        const std::runtime_error error = systemError("Cannot register in " + folder.string());
        ::unlink(temporary.c_str());
        ::close(fd);
        throw error;
    }
    registrationFd_ = fd;
    registrationPath_ = folder / name;
}

std::vector<ApplicationInstance> InstanceRegistry::runningInstances()
{
    std::vector<ApplicationInstance> instances;
    std::error_code error;
    fs::path root;
    try {
        root = registryFolder();
    } catch (const std::exception&) {
        return instances;  // a registry that is not ours lists nobody
    }
    for (const fs::directory_entry& bundle : fs::directory_iterator(root, error)) {
        const std::string bundleIdentifier = bundle.path().filename().string();
        if (!bundle.is_directory(error) || bundle.is_symlink(error) || !isFolderName(bundleIdentifier)) {
            continue;
        }
        std::error_code listError;
        for (const fs::directory_entry& file : fs::directory_iterator(bundle.path(), listError)) {
            const std::optional<pid_t> pid = processOfLockFile(file.path().filename().string());
            if (!pid) {
                continue;
            }
            // This process's own lock file stays closed: closing any descriptor of it would
            // drop the lock this process holds on it.
            if (*pid == ::getpid()) {
                instances.push_back({bundleIdentifier, *pid, false});
                continue;
            }
            const FileDescriptor lockFile(::open(file.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (lockFile.fd < 0) {
                continue;
            }
            const std::optional<pid_t> holder = lockHolder(lockFile.fd);
            if (!holder) {
                ::unlink(file.path().c_str());  // its copy is gone
                continue;
            }
            if (*holder != *pid) {
                continue;
            }
            // A copy's lock is free once it has exited (a process drops its locks before its
            // pidfd reports the exit), so every copy listed here still runs.
            instances.push_back({bundleIdentifier, *pid, false});
        }
    }
    return instances;
}

bool InstanceRegistry::signal(const ApplicationInstance& instance, int signalNumber)
{
    if (!instance.bundleIdentifier || !isFolderName(*instance.bundleIdentifier) || instance.processIdentifier <= 0 ||
        instance.processIdentifier == ::getpid()) {
        return false;
    }
    const pid_t pid = instance.processIdentifier;
    // The pidfd names the process as it is now; only when that process holds the lock after
    // the pidfd was opened is it the listed copy.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        return false;
    }
    const FileDescriptor process(pidfd);
    fs::path root;
    try {
        root = registryFolder();
    } catch (const std::exception&) {
        return false;
    }
    return holdsItsLock(root / *instance.bundleIdentifier, pid) &&
           ::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0) == 0;
}

bool InstanceRegistry::terminate(const ApplicationInstance& instance) { return signal(instance, SIGTERM); }

bool InstanceRegistry::forceTerminate(const ApplicationInstance& instance) { return signal(instance, SIGKILL); }

}  // namespace quillora::platform
