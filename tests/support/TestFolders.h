#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::testing {

// Sets an environment variable (such as XDG_DATA_HOME, to keep a test out of the user's
// folders) for the object's lifetime, then restores the earlier value or its absence.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::string& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// The names of the entries of `folder`, sorted; none when it does not exist.
std::vector<std::string> fileNamesIn(const std::filesystem::path& folder);
std::string readText(const std::filesystem::path& path);
// Writes `contents` atomically, creating the missing parent folders.
void writeText(const std::filesystem::path& path, std::string_view contents);

}  // namespace quillora::testing
