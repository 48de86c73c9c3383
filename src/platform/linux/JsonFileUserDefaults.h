#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "platform/UserDefaults.h"
#include "platform/sim/InMemoryUserDefaults.h"

namespace quillora::platform {

// The user-defaults domain of the Linux desktop: a JSON file, by default
// $XDG_CONFIG_HOME/Quillora/defaults.json, that records every value with its type (a double
// 1.0 stays a double, data stays data).
//
// Every write rewrites the file at once, atomically and readable by the owner only, after
// keeping the previous file as "<file>.bak". A file that cannot be used at load (damaged,
// truncated, not ours) is never overwritten: it is renamed to "<file>.corrupt-<n>", the
// backup is loaded in its place when it is usable (else the domain starts empty), and the
// problem is reported. A write that fails keeps the value in memory and is reported; the
// next successful write stores it. Reports name files and keys, never values.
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

    std::optional<UserDefaultsValue> value(std::string_view key) const override;
    void set(std::string_view key, UserDefaultsValue value) override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys() const override;

    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path backupFile() const;

private:
    void load();
    // Writes the whole domain; returns the problem to report, empty when it worked.
    std::string persist();
    void report(const std::string& message) const;

    std::filesystem::path file_;
    ProblemReporter reportProblem_;
    WriteSystemCall writeSystemCall_;
    InMemoryUserDefaults values_;
    std::mutex writeMutex_;  // keeps each change and the write that stores it together
};

}  // namespace quillora::platform
