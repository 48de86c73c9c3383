#pragma once

#include "foundation/CancellationToken.h"
#include "foundation/Task.h"

namespace quillora::foundation {

// Passes a cancellation of the running task on to `awaited`, for as long as the returned
// registration lives. Awaiting a task is not interrupted by cancellation, so a task that
// awaits another one it started forwards its own cancellation with this first:
//
//     const Task<Answer> asking = service->ask(question);
//     const CancellationRegistration forwarding = forwardingCancellation(asking);
//     Answer answer = co_await asking;
//
// Call it in the body of the awaiting task itself: a helper task has a cancellation of its own.
template <class T>
[[nodiscard]] CancellationRegistration forwardingCancellation(const Task<T>& awaited)
{
    return currentCancellationToken().onCancel([awaited] { awaited.cancel(); });
}

}  // namespace quillora::foundation
