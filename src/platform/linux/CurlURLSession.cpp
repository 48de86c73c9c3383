#include "platform/linux/CurlURLSession.h"

#include "foundation/Files.h"
#include "foundation/Uuid.h"
#include "platform/linux/CurlErrorMapping.h"
#include "platform/linux/CurlNetworkThread.h"
#include "platform/linux/DelegateThread.h"

#include <fcntl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace quillora::platform {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Code = URLError::Code;

constexpr std::string_view kPartialFilePrefix = "quillora-partial-";
constexpr int kMaximumRedirects = 10;
// Downloads read in large pieces: fewer writes and progress reports for files of gigabytes.
constexpr long kDownloadBufferBytes = 256 * 1024;
constexpr double kDefaultTimeout = 60.0;

bool isUuidTag(std::string_view tag) { return foundation::Uuid::fromString(tag).has_value(); }

std::string_view trimmed(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::int64_t> parseCount(std::string_view text)
{
    std::int64_t value = 0;
    text = trimmed(text);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

struct ContentRange {
    std::int64_t first = 0;
    std::optional<std::int64_t> total;  // none for "*"
};

// "bytes FIRST-LAST/TOTAL" or "bytes FIRST-LAST/*".
std::optional<ContentRange> parseContentRange(std::string_view text)
{
    text = trimmed(text);
    if (!text.starts_with("bytes ")) {
        return std::nullopt;
    }
    text.remove_prefix(6);
    const size_t dash = text.find('-');
    const size_t slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> first = parseCount(text.substr(0, dash));
    const std::optional<std::int64_t> last = parseCount(text.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first) {
        return std::nullopt;
    }
    const std::string_view totalText = text.substr(slash + 1);
    if (totalText == "*") {
        return ContentRange{*first, std::nullopt};
    }
    const std::optional<std::int64_t> total = parseCount(totalText);
    if (!total || *total <= *last) {
        return std::nullopt;
    }
    return ContentRange{*first, total};
}

bool containsIgnoringCase(std::string_view text, std::string_view word)
{
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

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

// The absolute URL of a Location field, resolved against the URL that sent it, with its
// scheme; none when it does not form a URL.
struct RedirectTarget {
    std::string url;
    std::string scheme;
};

std::optional<RedirectTarget> resolveRedirect(const std::string& base, const std::string& location)
{
    CURLU* url = curl_url();
    if (url == nullptr) {
        return std::nullopt;
    }
    std::optional<RedirectTarget> target;
    char* text = nullptr;
    char* scheme = nullptr;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
        target = RedirectTarget{text, scheme};
    }
    curl_free(text);
    curl_free(scheme);
    curl_url_cleanup(url);
    return target;
}

std::string schemeOf(const std::string& url)
{
    const size_t colon = url.find(':');
    std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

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
             URLSession::DataTaskCompletion completion, ResumeData resumeData)
        : session_(std::move(session)), kind_(kind), request_(std::move(request)), completion_(std::move(completion)),
          resumeData_(std::move(resumeData))
    {
    }

    ~CurlTask() override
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

    // --- URLSessionDownloadTask, any thread ---------------------------------------------

    void resume() override
    {
        session_->network().post([self = shared_from_this()](CurlNetworkLoop& loop) { self->start(loop); });
    }
    void cancel() override
    {
        session_->network().post([self = shared_from_this()](CurlNetworkLoop& loop) { self->cancelNow(loop, {}); });
    }
    void cancelByProducingResumeData(std::function<void(ResumeData)> completionHandler) override
    {
        session_->network().post([self = shared_from_this(), handler = std::move(completionHandler)](
                                     CurlNetworkLoop& loop) mutable { self->cancelNow(loop, std::move(handler)); });
    }
    std::optional<URLResponse> response() const override
    {
        std::lock_guard lock(responseMutex_);
        return response_;
    }

    // --- CurlTransfer, network thread ----------------------------------------------------

    CURL* easyHandle() const override { return easy_; }

    void curlDone(CURLcode result, CurlNetworkLoop& loop) override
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
    Clock::time_point idleDeadline() const override
    {
        return lastActivity_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(idleTimeout_));
    }
    void idleTimedOut(CurlNetworkLoop& loop) override { finish(loop, Failure{Code::timedOut, {}}); }

private:
    enum class Phase { suspended, running, completed };

    void start(CurlNetworkLoop& loop)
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

    // Decides where the body goes: the partial file of the resume data when this task takes
    // it and it still holds the length recorded, else a new partial file.
    std::optional<Failure> preparePartialFile()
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
            if (::stat(partial.c_str(), &info) == 0 &&
                static_cast<std::uint64_t>(info.st_size) == resumeData_.length() && resumeData_.length() > 0) {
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

    bool setUpEasyHandle()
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
                                 request_.httpBody.empty() ? ""
                                                           : reinterpret_cast<const char*>(request_.httpBody.data()));
            }
            if (method != "POST") {
                curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
            }
        }
        return true;
    }

    void cancelNow(CurlNetworkLoop& loop, std::function<void(ResumeData)> handler)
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

    // --- libcurl callbacks ------------------------------------------------------------------

    // Adds the session's extra certificate to the trust store of a TLS connection, beside the
    // system's certificates.
    static CURLcode trustAdditionalCertificate(CURL*, void* sslContext, void* context)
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

    static size_t headerCallback(char* data, size_t size, size_t count, void* context)
    {
        return static_cast<CurlTask*>(context)->receiveHeaderLine(std::string_view(data, size * count));
    }
    static size_t writeCallback(char* data, size_t size, size_t count, void* context)
    {
        return static_cast<CurlTask*>(context)->receiveBody(std::string_view(data, size * count));
    }
    static int progressCallback(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto* task = static_cast<CurlTask*>(context);
        if (downloaded != task->lastDownloaded_ || uploaded != task->lastUploaded_) {
            task->lastDownloaded_ = downloaded;
            task->lastUploaded_ = uploaded;
            task->lastActivity_ = Clock::now();
        }
        return 0;
    }

    size_t receiveHeaderLine(std::string_view raw)
    {
        lastActivity_ = Clock::now();
        const std::string_view line = trimmed(raw);
        if (line.starts_with("HTTP/")) {  // a new response (an interim one, a redirect, the answer)
            const size_t space = line.find(' ');
            status_ = 0;
            if (space != std::string_view::npos) {
                std::from_chars(line.data() + space + 1, line.data() + line.size(), status_);
            }
            headerFields_.clear();
            return raw.size();
        }
        if (line.empty()) {
            if (status_ >= 100 && status_ < 200) {
                return raw.size();  // "100 Continue" and the like: the answer follows
            }
            return headersComplete() ? raw.size() : 0;
        }
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            headerFields_.push_back(
                {std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1)))});
        }
        return raw.size();
    }

    // The header fields of an answer are all in. False stops the transfer (failure_ says why).
    bool headersComplete()
    {
        const URLResponse response{currentURL_, HTTPURLResponse{status_, headerFields_}};
        {
            std::lock_guard lock(responseMutex_);
            response_ = response;
        }
        if (kind_ == Kind::data) {
            return true;
        }
        const HTTPURLResponse& http = *response.http;
        const std::optional<std::int64_t> length =
            http.value("Content-Length") ? parseCount(*http.value("Content-Length")) : std::nullopt;
        bool append = false;
        if (resumeOffset_ > 0) {
            if (status_ == 206) {
                const std::optional<std::string> rangeText = http.value("Content-Range");
                const std::optional<ContentRange> range = rangeText ? parseContentRange(*rangeText) : std::nullopt;
                if (!range || range->first != resumeOffset_) {
                    return fail(Code::badServerResponse);
                }
                append = true;
                expectedTotal_ = range->total ? *range->total : length ? resumeOffset_ + *length : -1;
            } else if (status_ == 200) {
                expectedTotal_ = length.value_or(-1);  // the file changed: it starts over
            } else {
                return fail(Code::badServerResponse);
            }
        } else {
            const std::optional<std::string> location = http.value("Location");
            if (isRedirectStatus(status_) && location) {
                const std::optional<RedirectTarget> target = resolveRedirect(currentURL_, *location);
                const bool allowed = target && (target->scheme == "http" || target->scheme == "https") &&
                                     !(schemeOf(currentURL_) == "https" && target->scheme == "http");
                if (allowed) {
                    if (redirectCount_ >= kMaximumRedirects) {
                        return fail(Code::httpTooManyRedirects);
                    }
                    redirectTarget_ = target->url;
                    return true;  // its body is not the file's
                }
            }
            expectedTotal_ = length.value_or(-1);
        }
        fileLength_ = append ? resumeOffset_ : 0;
        acceptsRanges_ = status_ == 206 || containsIgnoringCase(http.value("Accept-Ranges").value_or(""), "bytes");
        const std::optional<std::string> etag = http.value("ETag");
        if (etag && !etag->starts_with("W/")) {  // If-Range needs a strong validator
            validator_ = *etag;
        } else if (const std::optional<std::string> modified = http.value("Last-Modified")) {
            validator_ = *modified;
        } else {
            validator_ = status_ == 206 ? resumeValidator_ : std::string();
        }
        return openPartialFile(append);
    }

    bool openPartialFile(bool append)
    {
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
        const PartialFileSystemCalls& calls = session_->options().partialFileSystemCalls;
        fd_ = calls.open ? calls.open(partialFile_.c_str(), flags, 0600) : ::open(partialFile_.c_str(), flags, 0600);
        if (fd_ < 0) {
            return failWriting(errno);
        }
        partialFileOpened_ = true;
        return true;
    }

    size_t receiveBody(std::string_view bytes)
    {
        lastActivity_ = Clock::now();
        if (kind_ == Kind::data) {
            body_.insert(body_.end(), bytes.begin(), bytes.end());
            return bytes.size();
        }
        if (redirectTarget_ || fd_ < 0) {
            return bytes.size();  // the body of a redirect that is followed
        }
        const PartialFileSystemCalls& calls = session_->options().partialFileSystemCalls;
        size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t result = calls.write ? calls.write(fd_, bytes.data() + written, bytes.size() - written)
                                               : ::write(fd_, bytes.data() + written, bytes.size() - written);
            if (result < 0 && errno == EINTR) {
                continue;
            }
            if (result <= 0) {
                failWriting(result == 0 ? ENOSPC : errno);
                return 0;
            }
            written += static_cast<size_t>(result);
        }
        fileLength_ += static_cast<std::int64_t>(bytes.size());
        session_->deliver([session = session_, self = shared_from_this(),
                           count = static_cast<std::int64_t>(bytes.size()), total = fileLength_,
                           expected = expectedTotal_] {
            if (const auto delegate = session->delegate()) {
                delegate->didWriteData(*session, *self, count, total, expected);
            }
        });
        return bytes.size();
    }

    bool fail(Code code)
    {
        failure_ = Failure{code, {}};
        return false;
    }
    bool failWriting(int errorNumber)
    {
        failure_ = Failure{Code::cannotWriteToFile, std::strerror(errorNumber)};
        writeFailed_ = true;
        return false;
    }

    void followRedirect(CurlNetworkLoop& loop)
    {
        ++redirectCount_;
        currentURL_ = *std::exchange(redirectTarget_, std::nullopt);
        status_ = 0;
        headerFields_.clear();
        lastDownloaded_ = lastUploaded_ = 0;
        curl_easy_setopt(easy_, CURLOPT_URL, currentURL_.c_str());
        lastActivity_ = Clock::now();
        loop.restart(*this);
    }

    // --- the end ------------------------------------------------------------------------------

    // The resume data of a transfer that ends with `code`, or empty data.
    ResumeData resumeDataAfter(Code code) const
    {
        if ((code != Code::cancelled && code != Code::timedOut && code != Code::networkConnectionLost) ||
            writeFailed_) {
            return {};
        }
        if (!partialFileOpened_ && resumeOffset_ > 0) {
            // A resumed transfer that ended before its answer: the partial file is as it was.
            return ResumeData(currentURL_, partialFile_, static_cast<std::uint64_t>(resumeOffset_), resumeValidator_);
        }
        if (fileLength_ > 0 && (status_ == 200 || status_ == 206) && acceptsRanges_ && !validator_.empty()) {
            return ResumeData(currentURL_, partialFile_, static_cast<std::uint64_t>(fileLength_), validator_);
        }
        return {};
    }

    void finish(CurlNetworkLoop& loop, std::optional<Failure> failure)
    {
        if (phase_ == Phase::completed) {
            return;
        }
        const std::shared_ptr<CurlTask> self = shared_from_this();  // the loop lets go of it below
        phase_ = Phase::completed;
        if (added_) {
            loop.remove(*this);
        }
        if (kind_ == Kind::data) {
            finishData(failure);
        } else {
            finishDownload(failure);
        }
    }

    void finishData(const std::optional<Failure>& failure)
    {
        URLSession::DataTaskCompletion completion = std::exchange(completion_, {});
        if (!completion) {
            return;
        }
        if (failure) {
            completion({}, std::nullopt, URLError(failure->code, failure->systemErrorText));
        } else {
            completion(std::move(body_), response(), std::nullopt);
        }
    }

    void finishDownload(std::optional<Failure> failure)
    {
        if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && !failure) {
            failure = Failure{Code::cannotWriteToFile, std::strerror(errno)};
            writeFailed_ = true;
        }
        std::optional<URLError> error;
        ResumeData resumeData;
        if (failure) {
            resumeData = resumeDataAfter(failure->code);
            if (resumeData.empty() && !partialFile_.empty()) {
                ::unlink(partialFile_.c_str());
            }
            error = URLError(failure->code, failure->systemErrorText, resumeData);
        } else if (::access(partialFile_.c_str(), F_OK) != 0) {
            // An answer without a body still finishes with a file, an empty one.
            const int fd = ::open(partialFile_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                error = URLError(Code::cannotWriteToFile, std::strerror(errno));
            } else {
                ::close(fd);
            }
        }
        session_->deliver([session = session_, self = shared_from_this(),
                           handlers = std::exchange(resumeDataHandlers_, {}), error = std::move(error),
                           resumeData = std::move(resumeData), partial = partialFile_]() mutable {
            for (const auto& handler : handlers) {
                handler(resumeData);
            }
            const auto delegate = session->delegate();
            if (!error) {
                if (delegate) {
                    delegate->didFinishDownloadingTo(*session, *self, partial);
                }
                ::unlink(partial.c_str());  // unless the delegate moved it away
            }
            if (delegate) {
                delegate->didCompleteWithError(*session, *self, error);
            }
            // Copies of the resume data go before the session may let go of the delegate, so
            // that whoever holds the last copy decides when the partial file goes.
            handlers.clear();
            error.reset();
            resumeData = ResumeData();
            session->downloadTaskEnded();
        });
    }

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
