#pragma once

#include "foundation/Publisher.h"

#include <memory>

namespace quillora::foundation {

// A publisher that hands each sent value to its current subscribers and keeps nothing:
// events and notices rather than state.
template <class T>
class PassthroughSubject {
public:
    PassthroughSubject() = default;
    PassthroughSubject(const PassthroughSubject&) = delete;
    PassthroughSubject& operator=(const PassthroughSubject&) = delete;

    void send(const T& value) { core_->send(value); }
    Publisher<T> publisher() const { return core_->publisher(); }

private:
    std::shared_ptr<detail::SubjectCore<T>> core_ = std::make_shared<detail::SubjectCore<T>>();
};

}  // namespace quillora::foundation
