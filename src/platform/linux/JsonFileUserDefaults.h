#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "foundation/CoalescedWriter.h"
#include "platform/UserDefaults.h"
#include "platform/sim/InMemoryUserDefaults.h"

namespace quillora::platform {

// The user-defaults domain of the Linux desktop: a JSON file, by default
// $XDG_CONFIG_HOME/Quillora/defaults.json, that records every value with its type (a double
// 1.0 stays a double, data stays data).
//
// The domain in memory is authoritative: set() and remove() change it and return at once, and
// the file is rewritten in the background, once for all the changes made in one turn of the
// main executor (CoalescedWriter), atomically and readable by the owner only. Before each
// rewrite the file as it was becomes the backup "<file>.bak", itself replaced atomically.
// flush() and the destructor wait until every change is on disk.
//
// A file that cannot be used at load (damaged, truncated, not ours) is never overwritten: it
// is renamed to "<file>.corrupt-<n>", the backup is loaded in its place when it is usable
// (else the domain starts empty), and the problem is reported. A write that fails keeps the
// previous file and backup, keeps the values in memory and is reported once; the next change
// tries again. Reports name files and keys, never values; they are made on the writing
// thread.
class JsonFileUserDefaults final : public UserDefaults {
public:
    using ProblemReporter = std::function<void(const std::string& message)>;
    // How bytes reach the file (::write when empty); tests make it fail.
    using WriteSystemCall = std::function<ssize_t(int fd, const void* buffer, size_t size)>;

    // The standard domain's file.
    static std::filesystem::path standardFilePath();

    // Loads the domain from `file`. Problems go to `reportProblem`, by default a line on
    // standard error. The folder is created with the first write.
    explicit JsonFileUserDefaults(std::filesystem::path file, ProblemReporter reportProblem = {},
                                  WriteSystemCall writeSystemCall = {});
    ~JsonFileUserDefaults() override;

    std::optional<UserDefaultsValue> value(std::string_view key) const override;
    void set(std::string_view key, UserDefaultsValue value) override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys() const override;
    bool flush() override;

    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path backupFile() const;

private:
    void load();
    // On the writing thread: the backup, then the file.
    void write(const UserDefaultsDictionary& values);
    void report(const std::string& message) const;

    std::filesystem::path file_;
    ProblemReporter reportProblem_;
    WriteSystemCall writeSystemCall_;
    InMemoryUserDefaults values_;
    // The file's contents as last loaded or written: the next backup. Writing thread only
    // after construction.
    std::optional<foundation::Bytes> fileContents_;
    enum class WriteOutcome { saved, savedWithoutBackup, notSaved };
    WriteOutcome lastWriteOutcome_ = WriteOutcome::saved;  // writing thread only
    std::atomic<bool> lastWriteFailed_{false};
    foundation::CoalescedWriter writer_;  // last: flushed before the rest goes away
};

}  // namespace quillora::platform
