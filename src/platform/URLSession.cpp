#include "platform/URLSession.h"

#include "foundation/CancellationToken.h"
#include "foundation/Continuation.h"

namespace quillora::platform {

namespace {

// The caller's cancellation and the data task's own both cancel the transfer: the caller
// awaits the task, and awaiting a task does not hand its cancellation on by itself.
foundation::Task<URLSessionDataResult> sendRequest(URLSession& session, URLRequest request,
                                                   foundation::CancellationToken callerCancellation)
{
    const foundation::CancellationToken ownCancellation = foundation::currentCancellationToken();
    std::shared_ptr<URLSessionTask> task;
    foundation::CancellationRegistration callerRegistration;
    foundation::CancellationRegistration ownRegistration;
    URLSessionDataResult result = co_await foundation::withContinuation<URLSessionDataResult>(
        [&](foundation::Continuation<URLSessionDataResult> continuation) {
            task = session.dataTask(std::move(request), [continuation](foundation::Bytes data,
                                                                       std::optional<URLResponse> response,
                                                                       std::optional<URLError> error) {
                if (error) {
                    continuation.fail(std::move(*error));
                } else if (!response) {
                    continuation.fail(URLError(URLError::Code::badServerResponse));
                } else {
                    continuation.resume(URLSessionDataResult{std::move(data), std::move(*response)});
                }
            });
            // The transfer then ends with the cancelled error, which reaches the task as its outcome.
            const auto cancelTransfer = [weak = std::weak_ptr<URLSessionTask>(task)] {
                if (const std::shared_ptr<URLSessionTask> running = weak.lock()) {
                    running->cancel();
                }
            };
            callerRegistration = callerCancellation.onCancel(cancelTransfer);
            ownRegistration = ownCancellation.onCancel(cancelTransfer);
            task->resume();
        });
    co_return result;
}

}  // namespace

foundation::Task<URLSessionDataResult> URLSession::data(URLRequest request)
{
    return sendRequest(*this, std::move(request), foundation::currentCancellationToken());
}

}  // namespace quillora::platform
