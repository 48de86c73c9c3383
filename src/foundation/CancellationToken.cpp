#include "foundation/CancellationToken.h"

#include <utility>
#include <vector>

namespace quillora::foundation {
namespace detail {

namespace {
thread_local CancellationState* currentState = nullptr;
}

void CancellationState::cancel()
{
    if (cancelled_.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    std::unique_lock lock(mutex_);
    cancellingThread_ = std::this_thread::get_id();
    while (!handlers_.empty()) {
        auto first = handlers_.begin();
        std::function<void()> handler = std::move(first->second);
        runningId_ = first->first;
        handlers_.erase(first);
        lock.unlock();
        handler();
        handler = nullptr;
        lock.lock();
        runningId_ = 0;
        handlerDone_.notify_all();
    }
    cancellingThread_ = {};
}

std::uint64_t CancellationState::add(std::function<void()> handler)
{
    {
        std::lock_guard lock(mutex_);
        if (!isCancelled()) {
            const std::uint64_t id = nextId_++;
            handlers_.emplace(id, std::move(handler));
            return id;
        }
    }
    handler();
    return 0;
}

void CancellationState::remove(std::uint64_t id)
{
    std::unique_lock lock(mutex_);
    if (handlers_.erase(id) > 0 || cancellingThread_ == std::this_thread::get_id()) {
        return;
    }
    handlerDone_.wait(lock, [&] { return runningId_ != id; });
}

CurrentCancellationScope::CurrentCancellationScope(CancellationState* state) : previous_(currentState)
{
    currentState = state;
}

CurrentCancellationScope::~CurrentCancellationScope() { currentState = previous_; }

}  // namespace detail

CancellationRegistration::CancellationRegistration(std::shared_ptr<detail::CancellationState> state, std::uint64_t id)
    : state_(std::move(state)), id_(id)
{
}

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0))
{
}

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept
{
    if (this != &other) {
        reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration() { reset(); }

void CancellationRegistration::reset()
{
    if (state_ && id_ != 0) {
        state_->remove(id_);
    }
    state_.reset();
    id_ = 0;
}

CancellationRegistration CancellationToken::onCancel(std::function<void()> handler) const
{
    if (!state_) {
        return {};
    }
    const std::uint64_t id = state_->add(std::move(handler));
    return id == 0 ? CancellationRegistration() : CancellationRegistration(state_, id);
}

CancellationToken currentCancellationToken()
{
    detail::CancellationState* state = detail::currentState;
    return state ? CancellationToken(state->shared_from_this()) : CancellationToken();
}

bool isCurrentTaskCancelled() { return detail::currentState && detail::currentState->isCancelled(); }

void checkCancellation()
{
    if (isCurrentTaskCancelled()) {
        throw CancellationError();
    }
}

}  // namespace quillora::foundation
