#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/MainExecutor.h"
#include "platform/URLError.h"
#include "platform/URLSession.h"

namespace quillora::testing {

// Passes a download session's callbacks on to another delegate, reports how each transfer
// ended (from the session's thread) and then wakes the main executor, so that a test waiting
// for the end sees it.
class CompletionReportingDelegate final : public platform::URLSessionDownloadDelegate {
public:
    using Report = std::function<void(std::optional<platform::URLError::Code>)>;

    CompletionReportingDelegate(std::shared_ptr<platform::URLSessionDownloadDelegate> inner,
                                foundation::MainExecutor& executor, Report report)
        : inner_(std::move(inner)), executor_(executor), report_(std::move(report))
    {
    }
    void didWriteData(platform::URLSession& session, platform::URLSessionDownloadTask& task, std::int64_t written,
                      std::int64_t total, std::int64_t expected) override
    {
        inner_->didWriteData(session, task, written, total, expected);
    }
    void didFinishDownloadingTo(platform::URLSession& session, platform::URLSessionDownloadTask& task,
                                const std::filesystem::path& location) override
    {
        inner_->didFinishDownloadingTo(session, task, location);
    }
    void didCompleteWithError(platform::URLSession& session, platform::URLSessionTask& task,
                              const std::optional<platform::URLError>& error) override
    {
        inner_->didCompleteWithError(session, task, error);
        report_(error ? std::optional(error->code()) : std::nullopt);
        executor_.post([] {});
    }

private:
    const std::shared_ptr<platform::URLSessionDownloadDelegate> inner_;
    foundation::MainExecutor& executor_;
    const Report report_;
};

}  // namespace quillora::testing
