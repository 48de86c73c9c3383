#include "platform/linux/CurlTask.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

// A transfer's answer: its header lines, the redirects it follows and the body it writes to
// memory or to the partial file.

namespace quillora::platform::curl_transfer {

namespace {

constexpr int kMaximumRedirects = 10;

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

}  // namespace

size_t CurlTask::receiveHeaderLine(std::string_view raw)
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

bool CurlTask::headersComplete()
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
    const std::optional<std::int64_t> length = http.value("Content-Length") ? parseCount(*http.value("Content-Length"))
                                                                            : std::nullopt;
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

bool CurlTask::openPartialFile(bool append)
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

size_t CurlTask::receiveBody(std::string_view bytes)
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
    session_->deliver([session = session_, self = shared_from_this(), count = static_cast<std::int64_t>(bytes.size()),
                       total = fileLength_, expected = expectedTotal_] {
        if (const auto delegate = session->delegate()) {
            delegate->didWriteData(*session, *self, count, total, expected);
        }
    });
    return bytes.size();
}

bool CurlTask::fail(Code code)
{
    failure_ = Failure{code, {}};
    return false;
}

bool CurlTask::failWriting(int errorNumber)
{
    failure_ = Failure{Code::cannotWriteToFile, std::strerror(errorNumber)};
    writeFailed_ = true;
    return false;
}

void CurlTask::followRedirect(CurlNetworkLoop& loop)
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

}  // namespace quillora::platform::curl_transfer
