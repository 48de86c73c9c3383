#pragma once

#include "foundation/Bytes.h"
#include "foundation/Task.h"
#include "platform/ResumeData.h"
#include "platform/SharedService.h"
#include "platform/URLError.h"
#include "platform/URLRequest.h"
#include "platform/URLResponse.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillora::platform {

// The settings of a session that runs downloads.
struct URLSessionConfiguration {
    // Nothing of a transfer is kept after it (our client never keeps anything).
    bool isEphemeral = false;
    URLRequestCachePolicy requestCachePolicy = URLRequestCachePolicy::useProtocolCachePolicy;
    // Accepted without effect: without a network a transfer fails at once with its error.
    bool waitsForConnectivity = false;
    // Accepted without effect: the client cannot tell a metered network.
    bool allowsConstrainedNetworkAccess = true;
    // Seconds without any byte moving (connecting included) after which a transfer fails as
    // timed out.
    double timeoutIntervalForRequest = 60.0;

    static URLSessionConfiguration ephemeral()
    {
        URLSessionConfiguration configuration;
        configuration.isEphemeral = true;
        return configuration;
    }
};

// One transfer of a session. Created suspended; its methods may be called from any thread.
class URLSessionTask {
public:
    virtual ~URLSessionTask() = default;

    // Starts the transfer; a started, cancelled or finished task ignores it.
    virtual void resume() = 0;
    // Ends the transfer with URLError::Code::cancelled (nothing when it has ended already).
    virtual void cancel() = 0;
    // The response of the transfer once its header fields have arrived.
    virtual std::optional<URLResponse> response() const = 0;
};

// A transfer whose body goes to a file, reported to the session's delegate.
class URLSessionDownloadTask : public URLSessionTask {
public:
    // Cancels the transfer and hands `completionHandler` the data with which a new task can
    // go on from here (empty when the transfer cannot be resumed), on the delegate thread,
    // before the delegate hears of the cancellation. The handler runs once, also when the
    // transfer had already ended (with empty data).
    virtual void cancelByProducingResumeData(std::function<void(ResumeData)> completionHandler) = 0;
};

class URLSession;

// What a download session reports about its tasks. Every callback runs on the session's
// serial delegate thread, which is neither the main thread nor the network thread.
class URLSessionDownloadDelegate {
public:
    virtual ~URLSessionDownloadDelegate() = default;

    // After every write to the file that changed its length. The totals count from the start
    // of the file (a resumed transfer starts at the length it resumed from); the expected total
    // is -1 when the server did not announce it.
    virtual void didWriteData(URLSession& session, URLSessionDownloadTask& task, std::int64_t bytesWritten,
                              std::int64_t totalBytesWritten, std::int64_t totalBytesExpectedToWrite) = 0;
    // The whole body is in the file at `location`, for any HTTP status (the caller checks it).
    // The file is removed when the callback returns, unless the delegate moved it away.
    virtual void didFinishDownloadingTo(URLSession& session, URLSessionDownloadTask& task,
                                        const std::filesystem::path& location) = 0;
    // The last callback of a task, once: no error after a finished file, else the transfer's
    // failure (which may carry resume data).
    virtual void didCompleteWithError(URLSession& session, URLSessionTask& task,
                                      const std::optional<URLError>& error) = 0;
};

// The body and the response of a request.
struct URLSessionDataResult {
    foundation::Bytes data;
    URLResponse response;
};

// The HTTP client. Every HTTP status is an answer, not an error: only a transport or file
// failure is a URLError. Requests follow no redirect (a 3xx comes back as it is); downloads
// follow at most 10, never from HTTPS to plain HTTP. Nothing of a request or response is
// ever logged.
//
// Implementations are chosen by a program's composition function, never by this interface:
// the process-wide session for requests is installed there (tests install their own or make
// sessions directly), and download sessions are made per transfer attempt by a URLSessionMaker
// handed to the services that download.
class URLSession {
public:
    using DataTaskCompletion =
        std::function<void(foundation::Bytes data, std::optional<URLResponse> response, std::optional<URLError> error)>;

    virtual ~URLSession() = default;

    // Sends `request` and gives its body and response, or throws URLError. A main-thread task
    // that resumes on the main executor. Cancelling it, or the task that called data(), cancels
    // the transfer, which then fails with URLError::Code::cancelled. The session must outlive
    // the task.
    foundation::Task<URLSessionDataResult> data(URLRequest request);

    // A suspended task that sends `request` and calls `completion` once, on a thread of the
    // session, with the body and the response or with the error.
    virtual std::shared_ptr<URLSessionTask> dataTask(URLRequest request, DataTaskCompletion completion) = 0;
    // Suspended download tasks, of a URL or going on from resume data, reported to the
    // session's delegate. Throw std::logic_error on a session that has no delegate or was
    // invalidated.
    virtual std::shared_ptr<URLSessionDownloadTask> downloadTask(const std::string& url) = 0;
    virtual std::shared_ptr<URLSessionDownloadTask> downloadTask(const ResumeData& resumeData) = 0;
    // Lets the running tasks finish, then lets go of the delegate; the session makes no more tasks.
    virtual void finishTasksAndInvalidate() = 0;
    // The folder where this session writes downloads; a delegate may move a finished file
    // within it.
    virtual std::filesystem::path transferDirectory() const = 0;

    // The process-wide session for requests that the program's composition function installed.
    // Throws ServiceNotInstalled when none is: nothing reaches the network by default.
    using Install = SharedService<URLSession>::Scope;
    static URLSession& shared() { return SharedService<URLSession>::get("URLSession"); }
};

// Makes the session of one download attempt, with its configuration and its delegate.
using URLSessionMaker = std::function<std::shared_ptr<URLSession>(
    const URLSessionConfiguration& configuration, std::shared_ptr<URLSessionDownloadDelegate> delegate)>;

}  // namespace quillora::platform
