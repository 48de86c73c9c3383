#include "platform/URLError.h"

namespace quillora::platform {

URLError::URLError(Code code, std::string systemErrorText, ResumeData resumeData)
    : code_(code), resumeData_(std::move(resumeData)), description_(description(code))
{
    if (!systemErrorText.empty()) {
        description_.pop_back();  // the full stop goes after the system's text
        description_ += ": " + systemErrorText + ".";
    }
}

std::string_view URLError::description(Code code)
{
    switch (code) {
    case Code::unknown: break;
    case Code::cancelled: return "The transfer was cancelled.";
    case Code::badURL: return "The request's address or header fields are not valid.";
    case Code::timedOut: return "The request timed out.";
    case Code::unsupportedURL: return "The address uses a scheme that is not supported.";
    case Code::cannotFindHost: return "A server with the specified host name could not be found.";
    case Code::cannotConnectToHost: return "Could not connect to the server.";
    case Code::networkConnectionLost: return "The network connection was lost.";
    case Code::dnsLookupFailed: return "The host name could not be looked up.";
    case Code::httpTooManyRedirects: return "There were too many redirects.";
    case Code::resourceUnavailable: return "The requested resource is unavailable.";
    case Code::notConnectedToInternet: return "The internet connection appears to be offline.";
    case Code::badServerResponse: return "The server sent a response that could not be used.";
    case Code::secureConnectionFailed: return "A secure connection to the server could not be made.";
    case Code::cannotWriteToFile: return "The downloaded file could not be written.";
    }
    return "An unknown network error occurred.";
}

}  // namespace quillora::platform
