#include "platform/linux/CurlTask.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// A transfer's end: the resume data it leaves, and the completion or delegate calls that
// report it.

namespace quillora::platform::curl_transfer {

ResumeData CurlTask::resumeDataAfter(Code code) const
{
    if ((code != Code::cancelled && code != Code::timedOut && code != Code::networkConnectionLost) || writeFailed_) {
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

void CurlTask::finish(CurlNetworkLoop& loop, std::optional<Failure> failure)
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

void CurlTask::finishData(const std::optional<Failure>& failure)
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

void CurlTask::finishDownload(std::optional<Failure> failure)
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
    session_->deliver([session = session_, self = shared_from_this(), handlers = std::exchange(resumeDataHandlers_, {}),
                       error = std::move(error), resumeData = std::move(resumeData), partial = partialFile_]() mutable {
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

}  // namespace quillora::platform::curl_transfer
