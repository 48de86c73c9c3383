#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Polymorphic.h"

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

// What a save panel asks of the user: where to write a file, starting at a suggested folder and
// name; the chosen name keeps the suggestion's extension when it is typed without one.
struct FileSaveRequest {
    std::string title;
    // The label of the button that accepts the choice.
    std::string acceptLabel;
    std::filesystem::path suggestedPath;

    bool operator==(const FileSaveRequest&) const = default;
};

// Lets the user choose one file in a modal panel. Main thread only; the call returns when the
// panel has closed.
class FileChooser : public foundation::Polymorphic {
public:
    // The chosen file; none when the user cancelled.
    virtual std::optional<std::filesystem::path> chooseFile(const FileChooserRequest& request) = 0;
    // Where to save; none when the user cancelled. Replacing a file that exists was agreed to.
    virtual std::optional<std::filesystem::path> chooseSaveLocation(const FileSaveRequest& request) = 0;
};

}  // namespace quillora::platform
