#pragma once

#include "foundation/Publisher.h"

#include <memory>

namespace quillora::foundation {

// A publisher with a current value that it delivers on subscription. Unlike Published, it
// stores a sent value first and delivers it afterwards, so subscribers that read value()
// during the delivery see the new value.
template <class T>
class CurrentValueSubject {
public:
    explicit CurrentValueSubject(T initial) : core_(std::make_shared<detail::SubjectCore<T>>(std::move(initial))) {}
    CurrentValueSubject(const CurrentValueSubject&) = delete;
    CurrentValueSubject& operator=(const CurrentValueSubject&) = delete;

    const T& value() const { return *core_->current(); }

    void send(T value) { core_->storeThenSend(std::move(value)); }

    Publisher<T> publisher() const { return core_->publisher(); }

private:
    std::shared_ptr<detail::SubjectCore<T>> core_;
};

}  // namespace quillora::foundation
