#pragma once

#include "foundation/Publisher.h"

#include <memory>

namespace quillora::foundation {

// An observable property of a service: a value whose publisher delivers the current
// value on subscription and every new value before the property holds it, so a subscriber
// that reads value() during the delivery still sees the old value. set() always delivers,
// also an unchanged value; callers that must skip unchanged values compare first.
//
// A subscriber that must read the new value from the property while it is told of it (one
// that asks another service to re-evaluate everything) subscribes to publisherAfterStore():
// it gets the current value on subscription and each new value once the property holds it,
// still before set() returns.
template <class T>
class Published {
public:
    explicit Published(T initial = T()) : core_(std::make_shared<detail::SubjectCore<T>>(std::move(initial))) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return *core_->current(); }

    void set(T newValue)
    {
        // Held through the deliveries: a subscriber may destroy the property.
        const std::shared_ptr<detail::SubjectCore<T>> core = core_;
        const std::shared_ptr<detail::SubjectCore<T>> stored = stored_;
        core->sendThenStore(std::move(newValue));
        if (stored) {
            stored->storeThenSend(*core->current());
        }
    }

    Publisher<T> publisher() const { return core_->publisher(); }

    Publisher<T> publisherAfterStore() const
    {
        if (!stored_) {
            stored_ = std::make_shared<detail::SubjectCore<T>>(value());
        }
        return stored_->publisher();
    }

private:
    std::shared_ptr<detail::SubjectCore<T>> core_;
    // Made by the first subscription after the store; until then set() copies nothing.
    mutable std::shared_ptr<detail::SubjectCore<T>> stored_;
};

}  // namespace quillora::foundation
