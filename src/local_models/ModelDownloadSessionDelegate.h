#pragma once

#include "foundation/Continuation.h"
#include "foundation/Files.h"
#include "foundation/Task.h"
#include "platform/ResumeData.h"
#include "platform/URLResponse.h"
#include "platform/URLSession.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillora {

// One transfer attempt of a model file: starts or resumes the download task of a session made
// for this attempt, reports progress, moves the finished file out of the HTTP client's reach
// and turns the completion into a result or a ModelDownloadSessionError that carries the
// resume data of the interrupted transfer. Every attempt gets its own delegate and session.
class ModelDownloadSessionDelegate final : public platform::URLSessionDownloadDelegate,
                                           public std::enable_shared_from_this<ModelDownloadSessionDelegate> {
public:
    // The fraction done, or none while the server has not announced the size. Runs on the
    // session's delegate thread, never on the main thread: a handler hops there itself.
    using ProgressHandler = std::function<void(std::optional<double> fraction)>;

    struct DownloadResult {
        // Where the finished file now lies; the caller moves it on or removes it.
        std::filesystem::path temporaryURL;
        platform::URLResponse response;
    };

    // `moveOptions` reach the move of the finished file (tests fail it through them).
    // Throws std::invalid_argument without a progress handler.
    explicit ModelDownloadSessionDelegate(ProgressHandler progressHandler,
                                          foundation::files::MoveOptions moveOptions = {});

    // The settings of an attempt's session: ephemeral, reloading without the local cache,
    // waiting for connectivity, not on constrained networks, 30 s without progress.
    static platform::URLSessionConfiguration sessionConfiguration();
    // The session of this attempt, with the settings above and this delegate.
    std::shared_ptr<platform::URLSession> makeSession(const platform::URLSessionMaker& maker);

    // Starts the download task, from the resume data when there is some, else from the URL,
    // and gives the finished file and the response, or throws ModelDownloadSessionError.
    // Await it from a main-thread task; once per delegate. The task's cancellation does not
    // reach the transfer by itself: the caller calls cancelProducingResumeData() for it.
    foundation::Task<DownloadResult> download(std::shared_ptr<platform::URLSession> session, std::string url,
                                              std::optional<platform::ResumeData> resumeData);
    // Cancels the running transfer asking for resume data, which the failure then carries.
    // Any thread; nothing when no transfer was started.
    void cancelProducingResumeData();

    void didWriteData(platform::URLSession& session, platform::URLSessionDownloadTask& task, std::int64_t bytesWritten,
                      std::int64_t totalBytesWritten, std::int64_t totalBytesExpectedToWrite) override;
    void didFinishDownloadingTo(platform::URLSession& session, platform::URLSessionDownloadTask& task,
                                const std::filesystem::path& location) override;
    void didCompleteWithError(platform::URLSession& session, platform::URLSessionTask& task,
                              const std::optional<platform::URLError>& error) override;

private:
    const ProgressHandler progressHandler_;
    const foundation::files::MoveOptions moveOptions_;
    // Set before the task starts, then read and written on the delegate thread only.
    std::optional<foundation::Continuation<DownloadResult>> continuation_;
    std::optional<std::filesystem::path> downloadedFileURL_;
    std::optional<platform::URLResponse> response_;
    bool hasCompleted_ = false;
    std::exception_ptr finishError_;
    // A cancellation may come from any thread.
    std::mutex resumeDataLock_;
    std::shared_ptr<platform::URLSessionDownloadTask> activeDownloadTask_;
    std::optional<platform::ResumeData> resumeDataFromCancellation_;
};

// Moves the finished file at `location` into `directory` as "quillora-download-" followed by
// a new UUID, and gives the new location; throws foundation::files::FileError.
std::filesystem::path moveDownloadToTemporaryFile(const std::filesystem::path& location,
                                                  const std::filesystem::path& directory,
                                                  const foundation::files::MoveOptions& moveOptions = {});

}  // namespace quillora
