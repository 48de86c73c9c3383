#include "platform/linux/CurlURLSession.h"

#include "foundation/Files.h"
#include "foundation/Uuid.h"
#include "platform/linux/CurlNetworkThread.h"
#include "platform/linux/CurlTask.h"
#include "platform/linux/DelegateThread.h"

#include <stdexcept>

namespace quillora::platform {

namespace {

namespace fs = std::filesystem;
using curl_transfer::CurlTask;
using curl_transfer::kPartialFilePrefix;

bool isUuidTag(std::string_view tag) { return foundation::Uuid::fromString(tag).has_value(); }

}  // namespace

std::shared_ptr<CurlURLSession> CurlURLSession::make(CurlURLSessionOptions options)
{
    return std::make_shared<CurlURLSession>(ConstructionKey{}, std::move(options), URLSessionConfiguration{}, nullptr);
}

std::shared_ptr<CurlURLSession> CurlURLSession::make(CurlURLSessionOptions options,
                                                     URLSessionConfiguration configuration,
                                                     std::shared_ptr<URLSessionDownloadDelegate> delegate)
{
    return std::make_shared<CurlURLSession>(ConstructionKey{}, std::move(options), configuration, std::move(delegate));
}

URLSessionMaker CurlURLSession::maker(CurlURLSessionOptions options)
{
    return [options = std::move(options)](
               const URLSessionConfiguration& configuration,
               std::shared_ptr<URLSessionDownloadDelegate> delegate) -> std::shared_ptr<URLSession> {
        return make(options, configuration, std::move(delegate));
    };
}

fs::path CurlURLSession::defaultTransferDirectory()
{
    return foundation::files::cacheDirectory() / "Quillora" / "Transfers";
}

namespace {
CurlURLSessionOptions withTransferDirectory(CurlURLSessionOptions options)
{
    if (options.transferDirectory.empty()) {
        options.transferDirectory = CurlURLSession::defaultTransferDirectory();
    }
    return options;
}
}  // namespace

CurlURLSession::CurlURLSession(ConstructionKey, CurlURLSessionOptions options, URLSessionConfiguration configuration,
                               std::shared_ptr<URLSessionDownloadDelegate> delegate)
    : options_(withTransferDirectory(std::move(options))), configuration_(configuration),
      delegate_(std::move(delegate)), network_(std::make_unique<CurlNetworkThread>())
{
    if (delegate_) {
        delegateThread_ = std::make_unique<DelegateThread>();
        // Partial files live only as long as the resume data of their process.
        network_->post([folder = options_.transferDirectory](CurlNetworkLoop&) {
            foundation::files::removeStaleTemporaryFiles(folder, kPartialFilePrefix, isUuidTag);
        });
    }
}

CurlURLSession::~CurlURLSession()
{
    network_.reset();
    delegateThread_.reset();
}

std::shared_ptr<URLSessionTask> CurlURLSession::dataTask(URLRequest request, DataTaskCompletion completion)
{
    return std::make_shared<CurlTask>(shared_from_this(), CurlTask::Kind::data, std::move(request),
                                      std::move(completion), ResumeData());
}

std::shared_ptr<URLSessionDownloadTask> CurlURLSession::downloadTask(const std::string& url)
{
    return makeDownloadTask(url, ResumeData());
}

std::shared_ptr<URLSessionDownloadTask> CurlURLSession::downloadTask(const ResumeData& resumeData)
{
    if (resumeData.empty()) {
        throw std::logic_error("CurlURLSession::downloadTask: the resume data is empty");
    }
    return makeDownloadTask(resumeData.url(), resumeData);
}

std::shared_ptr<URLSessionDownloadTask> CurlURLSession::makeDownloadTask(std::string url, ResumeData resumeData)
{
    {
        std::lock_guard lock(mutex_);
        if (!delegateThread_ || invalidated_) {
            throw std::logic_error("CurlURLSession::downloadTask: the session has no delegate or was invalidated");
        }
        ++unfinishedDownloadTasks_;
    }
    URLRequest request;
    request.url = std::move(url);
    request.cachePolicy = configuration_.requestCachePolicy;
    return std::make_shared<CurlTask>(shared_from_this(), CurlTask::Kind::download, std::move(request), nullptr,
                                      std::move(resumeData));
}

void CurlURLSession::finishTasksAndInvalidate()
{
    std::shared_ptr<URLSessionDownloadDelegate> released;
    std::lock_guard lock(mutex_);
    invalidated_ = true;
    if (unfinishedDownloadTasks_ == 0) {
        released = std::move(delegate_);
    }
}

void CurlURLSession::deliver(std::function<void()> job) { delegateThread_->post(std::move(job)); }

std::shared_ptr<URLSessionDownloadDelegate> CurlURLSession::delegate() const
{
    std::lock_guard lock(mutex_);
    return delegate_;
}

void CurlURLSession::downloadTaskEnded()
{
    std::shared_ptr<URLSessionDownloadDelegate> released;  // let go of outside the lock
    std::lock_guard lock(mutex_);
    if (--unfinishedDownloadTasks_ == 0 && invalidated_) {
        released = std::move(delegate_);
    }
}

}  // namespace quillora::platform
