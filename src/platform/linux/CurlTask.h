#pragma once

// One transfer of a CurlURLSession and what it shares with its session; only for the files of
// the session and its transfers.

#include "platform/URLSession.h"
#include "platform/linux/CurlNetworkThread.h"
#include "platform/linux/CurlURLSession.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::platform::curl_transfer {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Code = URLError::Code;

inline constexpr std::string_view kPartialFilePrefix = "quillora-partial-";
inline constexpr double kDefaultTimeout = 60.0;

// A failure as the transfer detected it; made into a URLError (with resume data) at the end.
struct Failure {
    Code code = Code::unknown;
    std::string systemErrorText;
};

// One transfer of a CurlURLSession: the task its caller holds, and the state the network
// thread drives. Everything but the public task methods and response() runs on the network
// thread.
class CurlTask final : public URLSessionDownloadTask,
                       public CurlTransfer,
                       public std::enable_shared_from_this<CurlTask> {
public:
    enum class Kind { data, download };

    CurlTask(std::shared_ptr<CurlURLSession> session, Kind kind, URLRequest request,
             URLSession::DataTaskCompletion completion, ResumeData resumeData);

    ~CurlTask() override;

    // --- URLSessionDownloadTask, any thread ---------------------------------------------

    void resume() override;
    void cancel() override;
    void cancelByProducingResumeData(std::function<void(ResumeData)> completionHandler) override;
    std::optional<URLResponse> response() const override;

    // --- CurlTransfer, network thread ----------------------------------------------------

    CURL* easyHandle() const override { return easy_; }

    void curlDone(CURLcode result, CurlNetworkLoop& loop) override;
    Clock::time_point idleDeadline() const override;
    void idleTimedOut(CurlNetworkLoop& loop) override { finish(loop, Failure{Code::timedOut, {}}); }

private:
    enum class Phase { suspended, running, completed };

    void start(CurlNetworkLoop& loop);

    // Decides where the body goes: the partial file of the resume data when this task takes
    // it and it still holds the length recorded, else a new partial file.
    std::optional<Failure> preparePartialFile();

    bool setUpEasyHandle();

    void cancelNow(CurlNetworkLoop& loop, std::function<void(ResumeData)> handler);

    // --- libcurl callbacks ------------------------------------------------------------------

    // Adds the session's extra certificate to the trust store of a TLS connection, beside the
    // system's certificates.
    static CURLcode trustAdditionalCertificate(CURL*, void* sslContext, void* context);

    static size_t headerCallback(char* data, size_t size, size_t count, void* context);
    static size_t writeCallback(char* data, size_t size, size_t count, void* context);
    static int progressCallback(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);

    size_t receiveHeaderLine(std::string_view raw);

    // The header fields of an answer are all in. False stops the transfer (failure_ says why).
    bool headersComplete();

    bool openPartialFile(bool append);

    size_t receiveBody(std::string_view bytes);

    bool fail(Code code);
    bool failWriting(int errorNumber);

    void followRedirect(CurlNetworkLoop& loop);

    // --- the end ------------------------------------------------------------------------------

    // The resume data of a transfer that ends with `code`, or empty data.
    ResumeData resumeDataAfter(Code code) const;

    void finish(CurlNetworkLoop& loop, std::optional<Failure> failure);

    void finishData(const std::optional<Failure>& failure);

    void finishDownload(std::optional<Failure> failure);

    const std::shared_ptr<CurlURLSession> session_;
    const Kind kind_;
    const URLRequest request_;
    URLSession::DataTaskCompletion completion_;
    const ResumeData resumeData_;

    mutable std::mutex responseMutex_;
    std::optional<URLResponse> response_;

    // Network thread only.
    Phase phase_ = Phase::suspended;
    CURL* easy_ = nullptr;
    bool added_ = false;
    curl_slist* headerList_ = nullptr;
    curl_slist* resolveList_ = nullptr;
    double idleTimeout_ = kDefaultTimeout;
    Clock::time_point lastActivity_ = Clock::now();
    curl_off_t lastDownloaded_ = 0;
    curl_off_t lastUploaded_ = 0;
    std::string currentURL_;
    int status_ = 0;
    HTTPHeaderFields headerFields_;
    std::optional<std::string> redirectTarget_;
    int redirectCount_ = 0;
    std::optional<Failure> failure_;
    std::vector<std::function<void(ResumeData)>> resumeDataHandlers_;
    foundation::Bytes body_;
    // Downloads.
    fs::path partialFile_;
    int fd_ = -1;
    bool partialFileOpened_ = false;
    std::int64_t resumeOffset_ = 0;
    std::string resumeValidator_;
    std::int64_t fileLength_ = 0;
    std::int64_t expectedTotal_ = -1;
    bool acceptsRanges_ = false;
    std::string validator_;
    bool writeFailed_ = false;
};

}  // namespace quillora::platform::curl_transfer
