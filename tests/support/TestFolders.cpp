#include "support/TestFolders.h"

#include "foundation/Files.h"

#include <algorithm>
#include <cstdlib>

namespace quillora::testing {

namespace fs = std::filesystem;

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::string& value)
    : name_(std::move(name))
{
    if (const char* previous = std::getenv(name_.c_str())) {
        previous_ = previous;
    }
    ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

std::vector<std::string> fileNamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const fs::path& path)
{
    const foundation::Bytes bytes = foundation::files::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeText(const fs::path& path, std::string_view contents)
{
    fs::create_directories(path.parent_path());
    foundation::files::writeFileAtomically(path, foundation::utf8Bytes(contents));
}

}  // namespace quillora::testing
