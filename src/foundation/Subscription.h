#pragma once

#include "foundation/Job.h"

#include <cstddef>
#include <vector>

namespace quillora::foundation {

// The token of one subscription to a publisher. Destroying or cancelling it ends the
// subscription: its callback is never called again, even when this happens during a
// delivery. Move-only; used on the thread that delivers (the main thread).
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(Job onCancel) : onCancel_(std::move(onCancel)) {}
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { cancel(); }

    void cancel();

private:
    Job onCancel_;
};

// Holds a service's subscriptions and ends them all when it is destroyed.
class SubscriptionBag {
public:
    void insert(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }
    void cancelAll();
    std::size_t size() const { return subscriptions_.size(); }

private:
    std::vector<Subscription> subscriptions_;
};

}  // namespace quillora::foundation
