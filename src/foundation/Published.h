#pragma once

#include "foundation/Publisher.h"

#include <memory>

namespace quillora::foundation {

// An observable property of a service: a value whose publisher delivers the current
// value on subscription and every new value before the property holds it, so a subscriber
// that reads value() during the delivery still sees the old value. set() always delivers,
// also an unchanged value; callers that must skip unchanged values compare first.
template <class T>
class Published {
public:
    explicit Published(T initial = T()) : core_(std::make_shared<detail::SubjectCore<T>>(std::move(initial))) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return *core_->current(); }

    void set(T newValue) { core_->sendThenStore(std::move(newValue)); }

    Publisher<T> publisher() const { return core_->publisher(); }

private:
    std::shared_ptr<detail::SubjectCore<T>> core_;
};

}  // namespace quillora::foundation
