#pragma once

#include "platform/ResumeData.h"

#include <exception>
#include <optional>
#include <string>

namespace quillora {

// How a model download attempt failed: the HTTP client's error (or the file system's, when the
// finished file could not be moved), with the resume data of the interrupted transfer when
// there is some. message() (and what()) is the underlying error's description through the
// diagnostic redactor; of the inner underlying error when the underlying error is itself one.
class ModelDownloadSessionError : public std::exception {
public:
    ModelDownloadSessionError(std::exception_ptr underlyingError, std::optional<platform::ResumeData> resumeData);

    const std::exception_ptr& underlyingError() const { return underlyingError_; }
    const std::optional<platform::ResumeData>& resumeData() const { return resumeData_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::exception_ptr underlyingError_;
    std::optional<platform::ResumeData> resumeData_;
    std::string message_;
};

// True when the host of a transfer could not be reached (timed out, cannot find or connect to
// the host, connection lost, DNS look-up failed, resource unavailable, not connected to the
// internet, secure connection failed), also inside a ModelDownloadSessionError.
bool isHostUnreachableError(const std::exception_ptr& error);

// True when the transfer failed as it does on a computer without a network (timed out, cannot
// find or connect to the host, connection lost, DNS look-up failed, not connected to the
// internet), also inside a ModelDownloadSessionError. A server that refused the secure
// connection or answered wrongly was reached: that is no sign of being offline.
bool isOfflineError(const std::exception_ptr& error);

// True for the task's cancellation (foundation::CancellationError) and for a transfer cancelled
// by the HTTP client, also inside a ModelDownloadSessionError.
bool isDownloadCancellation(const std::exception_ptr& error);

}  // namespace quillora
