#pragma once

#include "platform/FileChooser.h"

#include <vector>

namespace quillora::platform {

// Answers each panel with the file the test chose (none: cancelled) and records the requests.
class ScriptedFileChooser final : public FileChooser {
public:
    std::optional<std::filesystem::path> chooseFile(const FileChooserRequest& request) override
    {
        requests_.push_back(request);
        return answer_;
    }

    void setAnswer(std::optional<std::filesystem::path> answer) { answer_ = std::move(answer); }
    const std::vector<FileChooserRequest>& requests() const { return requests_; }

private:
    std::optional<std::filesystem::path> answer_;
    std::vector<FileChooserRequest> requests_;
};

}  // namespace quillora::platform
