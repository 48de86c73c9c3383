#pragma once

#include "platform/ResumeData.h"

#include <exception>
#include <string>
#include <string_view>

namespace quillora::platform {

// A failed transfer of the HTTP client. The codes are the URL loading system's numbers, so
// that callers can tell a time-out from an unreachable host the way the application's rules
// expect.
class URLError : public std::exception {
public:
    enum class Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        httpTooManyRedirects = -1007,
        resourceUnavailable = -1008,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        secureConnectionFailed = -1200,
        cannotWriteToFile = -3003,
    };

    // `systemErrorText` is the operating system's text of a file failure ("No space left on
    // device"), added to the description of cannotWriteToFile. `resumeData` is what a download
    // task that ended with this error can go on from.
    explicit URLError(Code code, std::string systemErrorText = {}, ResumeData resumeData = {});

    Code code() const { return code_; }
    // The resume data the error carries (empty when there is none).
    const ResumeData& downloadTaskResumeData() const { return resumeData_; }
    const std::string& localizedDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // The fixed English description of a code.
    static std::string_view description(Code code);

private:
    Code code_;
    ResumeData resumeData_;
    std::string description_;
};

}  // namespace quillora::platform
