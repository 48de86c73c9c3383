#include "local_models/ModelDownloadSessionError.h"

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/CancellationToken.h"
#include "foundation/DebugLog.h"
#include "platform/URLError.h"

#include <algorithm>

namespace quillora {

namespace {

// The error itself, or the underlying error of a ModelDownloadSessionError.
std::exception_ptr unwrapped(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ModelDownloadSessionError& wrapper) {
        return wrapper.underlyingError();
    } catch (...) {
        return error;
    }
}

std::optional<platform::URLError::Code> urlErrorCode(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const platform::URLError& urlError) {
        return urlError.code();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

ModelDownloadSessionError::ModelDownloadSessionError(std::exception_ptr underlyingError,
                                                     std::optional<platform::ResumeData> resumeData)
    : underlyingError_(std::move(underlyingError)), resumeData_(std::move(resumeData)),
      message_(DiagnosticRedactor::redact(foundation::describeError(unwrapped(underlyingError_))))
{
}

bool isHostUnreachableError(const std::exception_ptr& error)
{
    using Code = platform::URLError::Code;
    static constexpr Code kUnreachable[] = {
        Code::timedOut,        Code::cannotFindHost,      Code::cannotConnectToHost,    Code::networkConnectionLost,
        Code::dnsLookupFailed, Code::resourceUnavailable, Code::notConnectedToInternet, Code::secureConnectionFailed,
    };
    const std::optional<Code> code = urlErrorCode(unwrapped(error));
    return code && std::ranges::find(kUnreachable, *code) != std::end(kUnreachable);
}

bool isOfflineError(const std::exception_ptr& error)
{
    using Code = platform::URLError::Code;
    // A host name that resolves nowhere or no network at all; a server that refuses, a cut or a
    // slow connection has a network and keeps its own words.
    static constexpr Code kOffline[] = {Code::cannotFindHost, Code::dnsLookupFailed, Code::notConnectedToInternet};
    const std::optional<Code> code = urlErrorCode(unwrapped(error));
    return code && std::ranges::find(kOffline, *code) != std::end(kOffline);
}

bool isDownloadCancellation(const std::exception_ptr& error)
{
    const std::exception_ptr inner = unwrapped(error);
    try {
        std::rethrow_exception(inner);
    } catch (const foundation::CancellationError&) {
        return true;
    } catch (...) {
        return urlErrorCode(inner) == platform::URLError::Code::cancelled;
    }
}

}  // namespace quillora
