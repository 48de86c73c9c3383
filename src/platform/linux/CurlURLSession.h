#pragma once

#include "platform/URLSession.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {

class CurlNetworkThread;
class DelegateThread;

// How a download reaches its partial file: ::open and ::write by default. A replacement of
// write may write fewer bytes than asked (it is called again for the rest); either may fail
// with -1 and errno set, as a full disk or a folder without permission would. They run on
// the network thread.
struct PartialFileSystemCalls {
    std::function<int(const char* path, int flags, mode_t mode)> open{};
    std::function<ssize_t(int fd, const void* buffer, size_t size)> write{};
};

struct CurlURLSessionOptions {
    // Where downloads write their partial files; empty for defaultTransferDirectory().
    std::filesystem::path transferDirectory;
    // An upper bound on every idle time-out, so that tests need not wait for the real one.
    std::optional<double> timeoutCeiling;
    // Fixed answers to host look-ups, as libcurl's resolve list: "host:port:address".
    std::vector<std::string> resolve;
    PartialFileSystemCalls partialFileSystemCalls;
    // For tests against a loopback HTTPS server: a PEM certificate trusted in addition to the
    // system's, for peers it signed. Empty for none.
    std::filesystem::path additionallyTrustedCertificate;
};

// The HTTP client on libcurl's multi interface. Each session runs its transfers on a network
// thread of its own; a download session calls its delegate on a serial delegate thread of its
// own. Nothing blocks the caller's thread. TLS peers are verified against the system's
// certificates; only http and https are spoken.
//
// Time-outs are idle time-outs measured on the network thread: no byte moving for the
// request's time-out (a download session's timeoutIntervalForRequest), connecting included.
// There is no limit on a whole transfer.
//
// Downloads write their body to a partial file in the transfer folder. A transfer that wrote
// at least one byte of a 200 or 206 answer and ends by a cancellation, a time-out or a lost
// connection gives resume data when the server announced "Accept-Ranges: bytes" and a
// validator; a resumed transfer that ends so before its answer arrived gives its resume data
// back unchanged. Every other failure removes its partial file. Resuming sends "Range" and
// "If-Range": a 206 from the partial file's length appends, a 200 starts the file over, any
// other answer fails with badServerResponse. A session made with a transfer folder removes
// the partial files that processes which have ended left there.
//
// A session lives as long as its caller holds it or one of its tasks runs; it holds its
// delegate until it is invalidated and its tasks have finished.
class CurlURLSession final : public URLSession, public std::enable_shared_from_this<CurlURLSession> {
    struct ConstructionKey {};

public:
    // A session for requests, such as the process-wide one.
    static std::shared_ptr<CurlURLSession> make(CurlURLSessionOptions options = {});
    // A download session.
    static std::shared_ptr<CurlURLSession> make(CurlURLSessionOptions options, URLSessionConfiguration configuration,
                                                std::shared_ptr<URLSessionDownloadDelegate> delegate);
    // Makes download sessions with these options.
    static URLSessionMaker maker(CurlURLSessionOptions options);

    // The folder "Quillora/Transfers" in the user's cache folder: not the system's temporary
    // folder, which is often held in memory and too small for model files of several gigabytes.
    static std::filesystem::path defaultTransferDirectory();

    CurlURLSession(ConstructionKey, CurlURLSessionOptions options, URLSessionConfiguration configuration,
                   std::shared_ptr<URLSessionDownloadDelegate> delegate);
    ~CurlURLSession() override;

    std::shared_ptr<URLSessionTask> dataTask(URLRequest request, DataTaskCompletion completion) override;
    std::shared_ptr<URLSessionDownloadTask> downloadTask(const std::string& url) override;
    std::shared_ptr<URLSessionDownloadTask> downloadTask(const ResumeData& resumeData) override;
    void finishTasksAndInvalidate() override;
    std::filesystem::path transferDirectory() const override { return options_.transferDirectory; }

    // For the session's tasks.
    const CurlURLSessionOptions& options() const { return options_; }
    const URLSessionConfiguration& configuration() const { return configuration_; }
    CurlNetworkThread& network() { return *network_; }
    // Runs `job` on the delegate thread.
    void deliver(std::function<void()> job);
    std::shared_ptr<URLSessionDownloadDelegate> delegate() const;
    // A download task has delivered its last callback (or was dropped without running).
    void downloadTaskEnded();

private:
    std::shared_ptr<URLSessionDownloadTask> makeDownloadTask(std::string url, ResumeData resumeData);

    const CurlURLSessionOptions options_;
    const URLSessionConfiguration configuration_;
    mutable std::mutex mutex_;
    std::shared_ptr<URLSessionDownloadDelegate> delegate_;
    bool invalidated_ = false;
    std::size_t unfinishedDownloadTasks_ = 0;
    std::unique_ptr<CurlNetworkThread> network_;
    std::unique_ptr<DelegateThread> delegateThread_;
};

}  // namespace quillora::platform
