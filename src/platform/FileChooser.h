#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {

// What an open panel asks of the user: one existing file (never a folder) whose extension is
// one of `allowedExtensions`, compared in any letter case.
struct FileChooserRequest {
    std::string title;
    // The label of the button that accepts the choice.
    std::string acceptLabel;
    // Without the leading dot, such as "gguf".
    std::vector<std::string> allowedExtensions;

    bool operator==(const FileChooserRequest&) const = default;
};

// Lets the user choose one file in a modal panel. Main thread only; the call returns when the
// panel has closed.
class FileChooser {
public:
    FileChooser() = default;
    virtual ~FileChooser() = default;
    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

    // The chosen file; none when the user cancelled.
    virtual std::optional<std::filesystem::path> chooseFile(const FileChooserRequest& request) = 0;
};

}  // namespace quillora::platform
