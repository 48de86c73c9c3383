#include "local_models/ModelDownloadSessionDelegate.h"

#include "foundation/Uuid.h"
#include "local_models/ModelDownloadSessionError.h"

#include <stdexcept>
#include <system_error>
#include <utility>

namespace quillora {

namespace fs = std::filesystem;

namespace {

using DownloadResult = ModelDownloadSessionDelegate::DownloadResult;

// Removes a file of a failed attempt; a failure to remove it changes nothing of the outcome.
void removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

foundation::Task<DownloadResult> awaitDownload(std::function<void(foundation::Continuation<DownloadResult>)> start)
{
    co_return co_await foundation::withContinuation<DownloadResult>(std::move(start));
}

}  // namespace

ModelDownloadSessionDelegate::ModelDownloadSessionDelegate(ProgressHandler progressHandler,
                                                           foundation::files::MoveOptions moveOptions)
    : progressHandler_(std::move(progressHandler)), moveOptions_(std::move(moveOptions))
{
    if (!progressHandler_) {
        throw std::invalid_argument("ModelDownloadSessionDelegate needs a progress handler");
    }
}

platform::URLSessionConfiguration ModelDownloadSessionDelegate::sessionConfiguration()
{
    platform::URLSessionConfiguration configuration = platform::URLSessionConfiguration::ephemeral();
    configuration.requestCachePolicy = platform::URLRequestCachePolicy::reloadIgnoringLocalCacheData;
    configuration.waitsForConnectivity = true;
    configuration.allowsConstrainedNetworkAccess = false;
    configuration.timeoutIntervalForRequest = 30;
    return configuration;
}

std::shared_ptr<platform::URLSession> ModelDownloadSessionDelegate::makeSession(const platform::URLSessionMaker& maker)
{
    return maker(sessionConfiguration(), shared_from_this());
}

foundation::Task<DownloadResult> ModelDownloadSessionDelegate::download(std::shared_ptr<platform::URLSession> session,
                                                                        std::string url,
                                                                        std::optional<platform::ResumeData> resumeData)
{
    // While the transfer runs, only its session holds the delegate: a session that ends without
    // a completion lets go of the continuation, which then fails the waiter instead of leaving
    // it hanging.
    return awaitDownload(
        [self = shared_from_this(), session = std::move(session), url = std::move(url),
         resumeData = std::move(resumeData)](foundation::Continuation<DownloadResult> continuation) mutable {
            const std::shared_ptr<ModelDownloadSessionDelegate> delegate = std::move(self);
            const std::shared_ptr<platform::URLSession> attemptSession = std::move(session);
            // Stored before the task starts, so that every callback finds it.
            delegate->continuation_ = std::move(continuation);
            std::shared_ptr<platform::URLSessionDownloadTask> task = resumeData && !resumeData->empty()
                                                                         ? attemptSession->downloadTask(*resumeData)
                                                                         : attemptSession->downloadTask(url);
            {
                std::lock_guard lock(delegate->resumeDataLock_);
                delegate->activeDownloadTask_ = task;
            }
            task->resume();
        });
}

void ModelDownloadSessionDelegate::cancelProducingResumeData()
{
    std::shared_ptr<platform::URLSessionDownloadTask> task;
    {
        std::lock_guard lock(resumeDataLock_);
        task = activeDownloadTask_;
    }
    if (!task) {
        return;
    }
    task->cancelByProducingResumeData([weak = weak_from_this()](platform::ResumeData resumeData) {
        const std::shared_ptr<ModelDownloadSessionDelegate> self = weak.lock();
        if (self && !resumeData.empty()) {
            std::lock_guard lock(self->resumeDataLock_);
            self->resumeDataFromCancellation_ = std::move(resumeData);
        }
    });
}

void ModelDownloadSessionDelegate::didWriteData(platform::URLSession&, platform::URLSessionDownloadTask&, std::int64_t,
                                                std::int64_t totalBytesWritten, std::int64_t totalBytesExpectedToWrite)
{
    std::optional<double> fraction;
    if (totalBytesExpectedToWrite >= 1) {
        fraction = static_cast<double>(totalBytesWritten) / static_cast<double>(totalBytesExpectedToWrite);
    }
    progressHandler_(fraction);
}

void ModelDownloadSessionDelegate::didFinishDownloadingTo(platform::URLSession& session,
                                                          platform::URLSessionDownloadTask& task,
                                                          const fs::path& location)
{
    try {
        downloadedFileURL_ = moveDownloadToTemporaryFile(location, session.transferDirectory(), moveOptions_);
    } catch (...) {
        finishError_ = std::current_exception();
    }
    response_ = task.response();
}

void ModelDownloadSessionDelegate::didCompleteWithError(platform::URLSession& session, platform::URLSessionTask&,
                                                        const std::optional<platform::URLError>& error)
{
    if (hasCompleted_) {
        return;
    }
    hasCompleted_ = true;
    std::optional<foundation::Continuation<DownloadResult>> continuation = std::exchange(continuation_, std::nullopt);
    if (!error && !finishError_) {
        if (downloadedFileURL_ && response_) {
            if (continuation) {
                continuation->resume(DownloadResult{*downloadedFileURL_, *response_});
            }
        } else {
            // A file without a response is of no use either, and must not stay behind.
            if (downloadedFileURL_) {
                removeQuietly(*std::exchange(downloadedFileURL_, std::nullopt));
            }
            if (continuation) {
                continuation->fail(platform::URLError(platform::URLError::Code::badServerResponse));
            }
        }
    } else {
        const std::exception_ptr failure = error ? std::make_exception_ptr(*error) : finishError_;
        if (downloadedFileURL_) {
            removeQuietly(*std::exchange(downloadedFileURL_, std::nullopt));
        }
        std::optional<platform::ResumeData> resumeData;
        {
            std::lock_guard lock(resumeDataLock_);
            resumeData = resumeDataFromCancellation_;
        }
        if (!resumeData && error && !error->downloadTaskResumeData().empty()) {
            resumeData = error->downloadTaskResumeData();
        }
        if (continuation) {
            continuation->fail(ModelDownloadSessionError(failure, std::move(resumeData)));
        }
    }
    session.finishTasksAndInvalidate();
}

fs::path moveDownloadToTemporaryFile(const fs::path& location, const fs::path& directory,
                                     const foundation::files::MoveOptions& moveOptions)
{
    const fs::path destination = directory / ("quillora-download-" + foundation::Uuid::random().uuidString());
    foundation::files::moveItem(location, destination, moveOptions);
    return destination;
}

}  // namespace quillora
