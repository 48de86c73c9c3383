#pragma once

#include "foundation/Bytes.h"
#include "foundation/Files.h"
#include "platform/ResumeData.h"
#include "platform/URLSession.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace quillora::testing {

// A download task that records how it was driven and hands out scripted resume data.
class ScriptedDownloadTask final : public platform::URLSessionDownloadTask {
public:
    void resume() override { ++resumes; }
    void cancel() override { ++cancels; }
    std::optional<platform::URLResponse> response() const override { return scriptedResponse; }
    void cancelByProducingResumeData(std::function<void(platform::ResumeData)> completionHandler) override
    {
        ++cancels;
        pendingCancellation = std::move(completionHandler);
    }

    std::optional<platform::URLResponse> scriptedResponse;
    std::function<void(platform::ResumeData)> pendingCancellation;
    int resumes = 0;
    int cancels = 0;
};

// A download session whose callbacks the test makes itself, on the test's thread, to the
// delegate it was made with (when it was made with one).
class ScriptedDownloadSession final : public platform::URLSession {
public:
    explicit ScriptedDownloadSession(std::filesystem::path folder,
                                     std::shared_ptr<platform::URLSessionDownloadDelegate> delegate = nullptr)
        : delegate(std::move(delegate)), folder_(std::move(folder))
    {
    }

    std::shared_ptr<platform::URLSessionTask> dataTask(platform::URLRequest, DataTaskCompletion) override
    {
        throw std::logic_error("not a request session");
    }
    std::shared_ptr<platform::URLSessionDownloadTask> downloadTask(const std::string& url) override
    {
        madeFrom = url;
        return task;
    }
    std::shared_ptr<platform::URLSessionDownloadTask> downloadTask(const platform::ResumeData& resumeData) override
    {
        madeFrom = resumeData;
        return task;
    }
    void finishTasksAndInvalidate() override { ++invalidations; }
    std::filesystem::path transferDirectory() const override { return folder_; }

    // The whole body arrived from `url` with `status`, and the transfer completes.
    void finish(const std::string& url, const std::string& body, int status = 200)
    {
        task->scriptedResponse = platform::URLResponse{url, platform::HTTPURLResponse{status, {}}};
        const std::filesystem::path location = folder_ / "body";
        foundation::files::writeFileAtomically(location, foundation::utf8Bytes(body));
        delegate->didFinishDownloadingTo(*this, *task, location);
        delegate->didCompleteWithError(*this, *task, std::nullopt);
    }
    void fail(platform::URLError error) { delegate->didCompleteWithError(*this, *task, error); }

    const std::shared_ptr<platform::URLSessionDownloadDelegate> delegate;
    const std::shared_ptr<ScriptedDownloadTask> task = std::make_shared<ScriptedDownloadTask>();
    std::variant<std::monostate, std::string, platform::ResumeData> madeFrom;
    int invalidations = 0;

private:
    std::filesystem::path folder_;
};

}  // namespace quillora::testing
