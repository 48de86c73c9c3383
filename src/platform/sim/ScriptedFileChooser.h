#pragma once

#include "platform/FileChooser.h"

#include <vector>

namespace quillora::platform {

// Answers each panel with the file the test chose (none: cancelled) and records the requests;
// open and save panels have answers of their own.
class ScriptedFileChooser final : public FileChooser {
public:
    std::optional<std::filesystem::path> chooseFile(const FileChooserRequest& request) override
    {
        requests_.push_back(request);
        return answer_;
    }

    std::optional<std::filesystem::path> chooseSaveLocation(const FileSaveRequest& request) override
    {
        saveRequests_.push_back(request);
        return saveAnswer_;
    }

    void setAnswer(std::optional<std::filesystem::path> answer) { answer_ = std::move(answer); }
    void setSaveAnswer(std::optional<std::filesystem::path> answer) { saveAnswer_ = std::move(answer); }
    const std::vector<FileChooserRequest>& requests() const { return requests_; }
    const std::vector<FileSaveRequest>& saveRequests() const { return saveRequests_; }

private:
    std::optional<std::filesystem::path> answer_;
    std::optional<std::filesystem::path> saveAnswer_;
    std::vector<FileChooserRequest> requests_;
    std::vector<FileSaveRequest> saveRequests_;
};

}  // namespace quillora::platform
