#pragma once

// Whole-file reads, atomic whole-file writes and the user's base folders.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/Bytes.h"

namespace quillora::foundation::files {

// A file operation that failed; errorNumber() is the errno value behind it.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& message, int errorNumber) : std::runtime_error(message), errorNumber_(errorNumber) {}
    std::string message() const { return what(); }
    int errorNumber() const { return errorNumber_; }
    bool isNotFound() const;

private:
    int errorNumber_;
};

// The whole file; throws FileError when it cannot be read.
Bytes readFile(const std::filesystem::path& path);

struct AtomicWriteOptions {
    // Readable and writable by the owner only (0600), for files that hold private text.
    // Otherwise the file gets 0666 less the process's umask, as any new file.
    bool userOnly = false;
    // How bytes reach the temporary file: ::write by default. A replacement may write fewer
    // bytes than asked (it is called again for the rest) or fail with -1 and errno set, as a
    // full disk would; tests use it to fail a write part-way.
    std::function<ssize_t(int fd, const void* buffer, size_t size)> writeSystemCall{};
};

// Replaces the file at `path` with `contents` so that readers see either the old or the new
// file, never a mix: the bytes go to a temporary file in the same folder
// (".<name>.tmp-<pid>-<random>"), are flushed to disk, and the temporary file is renamed over
// the destination (then the folder is flushed too). On any failure the temporary file is
// removed, the previous file is left untouched, and FileError is thrown. Temporaries of the
// same destination left by writers that were killed are removed first. The folder must exist.
void writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> contents,
                         const AtomicWriteOptions& options = {});

struct MoveOptions {
    // How the file is renamed to its destination: ::rename by default. Tests fail it with
    // EXDEV to take the copy below.
    std::function<int(const char* from, const char* to)> renameSystemCall{};
    // How bytes reach the copy: ::write by default, as AtomicWriteOptions::writeSystemCall.
    std::function<ssize_t(int fd, const void* buffer, size_t size)> writeSystemCall{};
};

// Moves the file `from` to `to`, replacing a file there: a rename. Across file systems
// (EXDEV) the file is copied to a temporary file in the destination's folder, flushed, renamed
// over the destination, and then the source is removed. On any failure FileError is thrown,
// the source stays where it was and no copy remains (when the source cannot be removed after
// the copy took its place, the copy is removed again). The folder of `to` must exist.
void moveItem(const std::filesystem::path& from, const std::filesystem::path& to, const MoveOptions& options = {});

// Hidden temporary files carry the process id of their writer, so that the temporaries an
// interrupted writer left behind (a crash, a kill, a power loss) can be told from those of a
// writer still at work: "<prefix><pid>-<tag>".
std::string temporaryFileName(std::string_view prefix, std::string_view tag);

// Removes the regular files of `folder` named "<prefix><pid>-<tag>", where `isTag(tag)` holds,
// whose process is gone. Files of a live process, of any other name or of another kind are
// left alone; failures are ignored (the next write tries again). A folder that cannot be read
// changes nothing.
void removeStaleTemporaryFiles(const std::filesystem::path& folder, std::string_view prefix,
                               const std::function<bool(std::string_view tag)>& isTag);

// Why `path` cannot be read as a file, naming it: it does not exist, it is a folder, or it
// cannot be opened (with the reason); none when it can be read.
std::optional<std::string> fileReadProblem(const std::filesystem::path& path);

// Creates a folder and its missing parents; new folders are private to the owner (0700).
void createDirectories(const std::filesystem::path& path);

// Removes a file or an empty folder if it is there; a failure is not reported.
void removeIgnoringErrors(const std::filesystem::path& path);

// The user's base folders, from the XDG variables when they hold an absolute path, else the
// defaults under the home folder ($HOME, or the password database when it is unset).
std::filesystem::path configurationDirectory();  // $XDG_CONFIG_HOME or ~/.config
std::filesystem::path dataDirectory();  // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path cacheDirectory();  // $XDG_CACHE_HOME or ~/.cache
// XDG_DESKTOP_DIR of the user's user-dirs.dirs (with $HOME expanded), else ~/Desktop.
std::filesystem::path desktopDirectory();

// `path` as it is shown to the user: the home folder ($HOME, when absolute) written as "~".
std::string pathFromHome(const std::filesystem::path& path);

}  // namespace quillora::foundation::files
