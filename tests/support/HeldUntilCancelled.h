#pragma once

#include "foundation/CancellationToken.h"
#include "foundation/Task.h"

namespace quillora::testing {

// A task that ends only when it is cancelled: the gate that scripted fakes hold work behind
// until the test releases it.
inline foundation::Task<void> heldUntilCancelled()
{
    try {
        co_await foundation::sleepFor(1e9);
    } catch (const foundation::CancellationError&) {
    }
}

}  // namespace quillora::testing
