#include "platform/linux/CurlTask.h"

#include "foundation/Files.h"
#include "foundation/Uuid.h"
#include "platform/linux/CurlErrorMapping.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// A transfer's start: its request set up on a libcurl easy handle and its partial file chosen;
// its cancellation; and the callbacks libcurl calls.

namespace quillora::platform::curl_transfer {

namespace {

// Downloads read in large pieces: fewer writes and progress reports for files of gigabytes.
constexpr long kDownloadBufferBytes = 256 * 1024;

bool isToken(std::string_view text)
{
    static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return c > 0x20 && c < 0x7f && kSeparators.find(c) == std::string_view::npos;
    });
}

bool isFieldValue(std::string_view text)
{
    return std::ranges::none_of(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

}  // namespace

CurlTask::CurlTask(std::shared_ptr<CurlURLSession> session, Kind kind, URLRequest request,
                   URLSession::DataTaskCompletion completion, ResumeData resumeData)
    : session_(std::move(session)), kind_(kind), request_(std::move(request)), completion_(std::move(completion)),
      resumeData_(std::move(resumeData))
{
}

CurlTask::~CurlTask()
{
    if (easy_ != nullptr) {
        curl_easy_cleanup(easy_);
    }
    curl_slist_free_all(headerList_);
    curl_slist_free_all(resolveList_);
    if (kind_ == Kind::download && phase_ != Phase::completed) {
        session_->downloadTaskEnded();  // dropped without ever running
    }
}

void CurlTask::resume()
{
    session_->network().post([self = shared_from_this()](CurlNetworkLoop& loop) { self->start(loop); });
}

void CurlTask::cancel()
{
    session_->network().post([self = shared_from_this()](CurlNetworkLoop& loop) { self->cancelNow(loop, {}); });
}

void CurlTask::cancelByProducingResumeData(std::function<void(ResumeData)> completionHandler)
{
    session_->network().post([self = shared_from_this(), handler = std::move(completionHandler)](
                                 CurlNetworkLoop& loop) mutable { self->cancelNow(loop, std::move(handler)); });
}

std::optional<URLResponse> CurlTask::response() const
{
    std::lock_guard lock(responseMutex_);
    return response_;
}

void CurlTask::curlDone(CURLcode result, CurlNetworkLoop& loop)
{
    if (failure_) {
        finish(loop, failure_);
    } else if (result != CURLE_OK) {
        finish(loop, Failure{urlErrorCode(result), {}});
    } else if (redirectTarget_) {
        followRedirect(loop);
    } else {
        finish(loop, std::nullopt);
    }
}

Clock::time_point CurlTask::idleDeadline() const
{
    return lastActivity_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(idleTimeout_));
}

void CurlTask::start(CurlNetworkLoop& loop)
{
    if (phase_ != Phase::suspended) {
        return;
    }
    phase_ = Phase::running;
    const double configured = kind_ == Kind::data ? request_.timeoutInterval
                                                  : session_->configuration().timeoutIntervalForRequest;
    idleTimeout_ = configured > 0 ? configured : kDefaultTimeout;
    if (const std::optional<double> ceiling = session_->options().timeoutCeiling) {
        idleTimeout_ = std::min(idleTimeout_, *ceiling);
    }
    currentURL_ = request_.url;
    if (kind_ == Kind::download) {
        if (std::optional<Failure> failure = preparePartialFile()) {
            finish(loop, failure);
            return;
        }
    }
    if (!setUpEasyHandle()) {
        finish(loop, Failure{Code::badURL, {}});
        return;
    }
    lastActivity_ = Clock::now();
    loop.add(shared_from_this());
    added_ = true;
}

std::optional<Failure> CurlTask::preparePartialFile()
{
    const fs::path folder = session_->transferDirectory();
    try {
        foundation::files::createDirectories(folder);
    } catch (const foundation::files::FileError& error) {
        return Failure{Code::cannotWriteToFile, std::strerror(error.errorNumber())};
    }
    if (resumeData_.takePartialFile()) {
        struct stat info {};
        const fs::path& partial = resumeData_.partialFile();
        if (::stat(partial.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) == resumeData_.length() &&
            resumeData_.length() > 0) {
            partialFile_ = partial;
            resumeOffset_ = static_cast<std::int64_t>(resumeData_.length());
            resumeValidator_ = resumeData_.validator();
            return std::nullopt;
        }
        ::unlink(partial.c_str());  // ours now, and of no use
    }
    partialFile_ =
        folder / foundation::files::temporaryFileName(kPartialFilePrefix, foundation::Uuid::random().uuidString());
    return std::nullopt;
}

bool CurlTask::setUpEasyHandle()
{
    easy_ = curl_easy_init();
    if (easy_ == nullptr || !isToken(request_.httpMethod)) {
        return false;
    }
    curl_easy_setopt(easy_, CURLOPT_URL, currentURL_.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);  // downloads follow redirects themselves
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!session_->options().additionallyTrustedCertificate.empty()) {
        curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &CurlTask::trustAdditionalCertificate);
        curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, this);
    }
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTask::headerCallback);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTask::writeCallback);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CurlTask::progressCallback);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    for (const std::string& entry : session_->options().resolve) {
        resolveList_ = curl_slist_append(resolveList_, entry.c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_RESOLVE, resolveList_);

    HTTPHeaderFields fields = request_.allHTTPHeaderFields;
    if (kind_ == Kind::download && resumeOffset_ > 0) {
        fields.push_back({"Range", "bytes=" + std::to_string(resumeOffset_) + "-"});
        fields.push_back({"If-Range", resumeValidator_});
    }
    if (!headerValue(fields, "Expect")) {
        fields.push_back({"Expect", ""});  // no wait for "100 Continue" before a body
    }
    for (const HTTPHeaderField& field : fields) {
        if (!isToken(field.name) || !isFieldValue(field.value)) {
            return false;
        }
        // "Name:" removes a field of libcurl's own, "Name;" sends an empty one.
        const std::string line = field.value.empty() ? field.name + (field.name == "Expect" ? ":" : ";")
                                                     : field.name + ": " + field.value;
        headerList_ = curl_slist_append(headerList_, line.c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);

    if (kind_ == Kind::download) {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
        return true;
    }
    const std::string& method = request_.httpMethod;
    if (method == "GET" && request_.httpBody.empty()) {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else {
        if (!request_.httpBody.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.httpBody.size()));
            // Never a null pointer: libcurl would then read the body from standard input.
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDS,
                             request_.httpBody.empty() ? "" : reinterpret_cast<const char*>(request_.httpBody.data()));
        }
        if (method != "POST") {
            curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
    }
    return true;
}

void CurlTask::cancelNow(CurlNetworkLoop& loop, std::function<void(ResumeData)> handler)
{
    if (handler) {
        resumeDataHandlers_.push_back(std::move(handler));
    }
    if (phase_ != Phase::completed) {
        finish(loop, Failure{Code::cancelled, {}});
        return;
    }
    // Ended already: the handler still runs once, with no data.
    for (auto& pending : std::exchange(resumeDataHandlers_, {})) {
        session_->deliver([pending = std::move(pending)] { pending(ResumeData()); });
    }
}

CURLcode CurlTask::trustAdditionalCertificate(CURL*, void* sslContext, void* context)
{
    const auto* task = static_cast<CurlTask*>(context);
    std::FILE* file = std::fopen(task->session_->options().additionallyTrustedCertificate.c_str(), "r");
    if (file == nullptr) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (certificate == nullptr) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    const bool added = X509_STORE_add_cert(store, certificate) == 1;
    X509_free(certificate);
    return added ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

size_t CurlTask::headerCallback(char* data, size_t size, size_t count, void* context)
{
    return static_cast<CurlTask*>(context)->receiveHeaderLine(std::string_view(data, size * count));
}

size_t CurlTask::writeCallback(char* data, size_t size, size_t count, void* context)
{
    return static_cast<CurlTask*>(context)->receiveBody(std::string_view(data, size * count));
}

int CurlTask::progressCallback(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto* task = static_cast<CurlTask*>(context);
    if (downloaded != task->lastDownloaded_ || uploaded != task->lastUploaded_) {
        task->lastDownloaded_ = downloaded;
        task->lastUploaded_ = uploaded;
        task->lastActivity_ = Clock::now();
    }
    return 0;
}

}  // namespace quillora::platform::curl_transfer
