#include "foundation/CancellationToken.h"
#include "foundation/Files.h"
#include "local_models/ModelDownloadMirror.h"
#include "local_models/ModelDownloadSessionError.h"
#include "platform/URLError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillora {
namespace {

using platform::URLError;
using Code = URLError::Code;

std::exception_ptr urlError(Code code) { return std::make_exception_ptr(URLError(code)); }
std::exception_ptr wrapped(std::exception_ptr error)
{
    return std::make_exception_ptr(ModelDownloadSessionError(std::move(error), std::nullopt));
}

TEST(ModelDownloadMirrorTest, OnlyTheHostingHostsURLsHaveAMirrorWithEverythingButTheHostKept)
{
    const ModelDownloadMirrorConfiguration configuration("huggingface.co", "hf-mirror.com");
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://huggingface.co/acct/repo/resolve/main/m.gguf?download=true",
         "https://hf-mirror.com/acct/repo/resolve/main/m.gguf?download=true"},
        {"https://HuggingFace.CO/acct/repo/resolve/main/m.gguf", "https://hf-mirror.com/acct/repo/resolve/main/m.gguf"},
        {"http://WWW.huggingface.co:8443/a%20b/m.gguf?x=1&y=2", "http://hf-mirror.com:8443/a%20b/m.gguf?x=1&y=2"},
        {"https://cdn-lfs.huggingface.co/repo/m.gguf", std::nullopt},
        {"https://huggingface.com/acct/m.gguf", std::nullopt},
        {"https://example.com/huggingface.co/m.gguf", std::nullopt},
        {"/acct/repo/resolve/main/m.gguf", std::nullopt},
        {"huggingface.co/acct/m.gguf", std::nullopt},
        {"https://huggingface.co:99999/m.gguf", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(mirrorDownloadURL(url, configuration), expected) << url;
    }
    EXPECT_EQ(ModelDownloadMirrorConfiguration("HuggingFace.co", "m").mirrorableModelHosts(),
              (std::array<std::string, 2>{"huggingface.co", "www.huggingface.co"}));
}

TEST(ModelDownloadSessionErrorTest, HostUnreachableOfflineAndCancellationAreToldFromTheUnderlyingError)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool unreachable;
        bool cancellation;
        // A computer without a network fails this way (a server that refuses TLS does not).
        bool offline = false;
    };
    const Case cases[] = {
        {"timed out", urlError(Code::timedOut), true, false, false},
        {"cannot find host", urlError(Code::cannotFindHost), true, false, true},
        {"cannot connect", urlError(Code::cannotConnectToHost), true, false, false},
        {"connection lost", urlError(Code::networkConnectionLost), true, false, false},
        {"DNS look-up failed", urlError(Code::dnsLookupFailed), true, false, true},
        {"resource unavailable", urlError(Code::resourceUnavailable), true, false},
        {"not connected", urlError(Code::notConnectedToInternet), true, false, true},
        {"secure connection failed", urlError(Code::secureConnectionFailed), true, false},
        {"wrapped cannot connect", wrapped(urlError(Code::cannotConnectToHost)), true, false, false},
        {"unsupported URL", urlError(Code::unsupportedURL), false, false},
        {"bad server response", urlError(Code::badServerResponse), false, false},
        {"cannot write", urlError(Code::cannotWriteToFile), false, false},
        {"cancelled transfer", urlError(Code::cancelled), false, true},
        {"wrapped cancelled transfer", wrapped(urlError(Code::cancelled)), false, true},
        {"task cancellation", std::make_exception_ptr(foundation::CancellationError()), false, true},
        {"wrapped task cancellation", wrapped(std::make_exception_ptr(foundation::CancellationError())), false, true},
        {"file error", std::make_exception_ptr(foundation::files::FileError("cannot move", EACCES)), false, false},
        {"other error", std::make_exception_ptr(std::runtime_error("-1004")), false, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(isHostUnreachableError(testCase.error), testCase.unreachable);
        EXPECT_EQ(isDownloadCancellation(testCase.error), testCase.cancellation);
        EXPECT_EQ(isOfflineError(testCase.error), testCase.offline);
    }
}

TEST(ModelDownloadSessionErrorTest, DescribesTheInnermostUnderlyingErrorRedacted)
{
    const std::exception_ptr fileError = std::make_exception_ptr(
        foundation::files::FileError("Cannot move the download: sk-abcdefghijklmnopqrstuvwx1234", ENOSPC));
    const ModelDownloadSessionError outer(wrapped(fileError), std::nullopt);
    const ModelDownloadSessionError single(fileError, std::nullopt);
    for (const ModelDownloadSessionError* error : {&single, &outer}) {
        EXPECT_EQ(error->message(), "Cannot move the download: <redacted>");
        EXPECT_STREQ(error->what(), error->message().c_str());
    }
    EXPECT_EQ(ModelDownloadSessionError(urlError(Code::timedOut), std::nullopt).message(),
              URLError::description(Code::timedOut));
}

}  // namespace
}  // namespace quillora
