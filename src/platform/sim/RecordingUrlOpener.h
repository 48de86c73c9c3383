#pragma once

#include "platform/UrlOpener.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quillora::platform {

// Records every URL it is asked to open and every file it is asked to reveal, and answers what
// the test scripted (true at first).
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override
    {
        openedURLs_.push_back(url);
        return answer_;
    }

    bool revealFile(const std::filesystem::path& file) override
    {
        revealedFiles_.push_back(file);
        return answer_;
    }

    void setAnswer(bool answer) { answer_ = answer; }
    // Every URL asked for, oldest first.
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    // Every file asked to be revealed, oldest first.
    const std::vector<std::filesystem::path>& revealedFiles() const { return revealedFiles_; }

private:
    bool answer_ = true;
    std::vector<std::string> openedURLs_;
    std::vector<std::filesystem::path> revealedFiles_;
};

}  // namespace quillora::platform
