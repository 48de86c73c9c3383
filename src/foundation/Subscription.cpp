#include "foundation/Subscription.h"

namespace quillora::foundation {

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        cancel();
        onCancel_ = std::move(other.onCancel_);
    }
    return *this;
}

void Subscription::cancel()
{
    // Moved out first, so that a cancellation reached again from inside is a no-op.
    if (Job onCancel = std::move(onCancel_)) {
        onCancel();
    }
}

void SubscriptionBag::cancelAll()
{
    std::vector<Subscription> ending;
    ending.swap(subscriptions_);
}

}  // namespace quillora::foundation
