#pragma once

#include <functional>
#include <memory>

#include "foundation/Publisher.h"
#include "foundation/Subscription.h"

namespace quillora {

// The one refresh rule of the menu-bar and onboarding views. A view observes the published
// properties it reads; every later value (the one delivered on subscription is skipped) asks
// for one refresh, posted to the main executor unless one is already pending. The refresh
// therefore runs after the property holds its new value (a published property delivers before
// it stores), never inside a delivery, and a burst of publishes in one turn costs one refresh.
//
// Destroying the scheduler ends its subscriptions and drops a pending refresh. Main thread only.
class ViewRefreshScheduler {
public:
    explicit ViewRefreshScheduler(std::function<void()> refresh);
    ~ViewRefreshScheduler();
    ViewRefreshScheduler(const ViewRefreshScheduler&) = delete;
    ViewRefreshScheduler& operator=(const ViewRefreshScheduler&) = delete;

    template <class T>
    void observe(const foundation::Publisher<T>& publisher)
    {
        subscriptions_.insert(publisher.dropFirst().sink([this](const T&) { scheduleRefresh(); }));
    }

    // Asks for a refresh on the next turn of the main executor.
    void scheduleRefresh();
    bool isRefreshPending() const;

private:
    struct State {
        std::function<void()> refresh;
        bool pending = false;
    };

    std::shared_ptr<State> state_;
    foundation::SubscriptionBag subscriptions_;
};

}  // namespace quillora
