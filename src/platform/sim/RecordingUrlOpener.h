#pragma once

#include "platform/UrlOpener.h"

#include <string>
#include <vector>

namespace quillora::platform {

// Records every URL it is asked to open and answers what the test scripted (true at first).
class RecordingUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override
    {
        openedURLs_.push_back(url);
        return answer_;
    }

    void setAnswer(bool answer) { answer_ = answer; }
    // Every URL asked for, oldest first.
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

private:
    bool answer_ = true;
    std::vector<std::string> openedURLs_;
};

}  // namespace quillora::platform
