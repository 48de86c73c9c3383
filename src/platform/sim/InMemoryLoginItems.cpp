#include "platform/sim/InMemoryLoginItems.h"

#include <utility>

namespace quillora::platform {

void InMemoryLoginItems::failIfAsked()
{
    if (nextFailure_) {
        LoginItemError error(*nextFailure_);
        nextFailure_.reset();
        throw error;
    }
}

void InMemoryLoginItems::registerItem()
{
    failIfAsked();
    status_ = requiresApproval_ ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
}

void InMemoryLoginItems::unregisterItem()
{
    failIfAsked();
    status_ = LoginItemStatus::notRegistered;
}

}  // namespace quillora::platform
