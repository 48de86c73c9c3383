#include "foundation/MainExecutor.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace quillora::foundation {

namespace {
std::atomic<MainExecutor*> installedExecutor{nullptr};
}

namespace detail {

ResumeToken& ResumeToken::operator=(ResumeToken&& other) noexcept
{
    if (this != &other) {
        if (handle_) {
            handle_.destroy();
        }
        handle_ = std::exchange(other.handle_, {});
        cancellation_ = other.cancellation_;
    }
    return *this;
}

ResumeToken::~ResumeToken()
{
    if (handle_) {
        handle_.destroy();
    }
}

void ResumeToken::resume()
{
    std::coroutine_handle<> handle = std::exchange(handle_, {});
    CurrentCancellationScope scope(cancellation_);
    handle.resume();
}

std::uint64_t ExecutorAnchor::park(ResumeToken token)
{
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    parked_.emplace(id, std::move(token));
    return id;
}

void ExecutorAnchor::wake(std::uint64_t id)
{
    std::lock_guard lock(mutex_);
    auto found = parked_.find(id);
    if (found == parked_.end() || owner_ == nullptr) {
        return;
    }
    owner_->post([token = std::move(found->second)]() mutable { token.resume(); });
    parked_.erase(found);
}

void ExecutorAnchor::cancelTimer(std::uint64_t timerId)
{
    // Timers are cancelled on the main thread, where the executor is also destroyed, so
    // the owner cannot go away during the call; the lock is not held while the timer's job
    // is destroyed, whose captures may cancel further timers.
    MainExecutor* owner = nullptr;
    {
        std::lock_guard lock(mutex_);
        owner = owner_;
    }
    if (owner != nullptr) {
        owner->cancelTimer(timerId);
    }
}

std::vector<ResumeToken> ExecutorAnchor::takeParked()
{
    std::lock_guard lock(mutex_);
    std::vector<ResumeToken> tokens;
    tokens.reserve(parked_.size());
    for (auto& [id, token] : parked_) {
        tokens.push_back(std::move(token));
    }
    parked_.clear();
    return tokens;
}

void ExecutorAnchor::close()
{
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
}

void Wakeup::wake() const
{
    if (auto anchor = anchor_.lock()) {
        anchor->wake(id_);
    }
}

Wakeup park(MainExecutor& executor, ResumeToken token)
{
    return Wakeup(executor.anchor_, executor.anchor_->park(std::move(token)));
}

void failMainThreadAssertion(const char* file, int line, const char* function)
{
    std::fprintf(stderr, "%s:%d: %s: called off the main thread\n", file, line, function);
    std::abort();
}

}  // namespace detail

void TimerHandle::cancel() const
{
    assertMainThread();
    if (auto anchor = anchor_.lock()) {
        anchor->cancelTimer(id_);
    }
}

MainExecutor::MainExecutor() : anchor_(std::make_shared<detail::ExecutorAnchor>(this)) {}

MainExecutor::~MainExecutor()
{
    // Implementations call shutdown() first; this catches one that forgot.
    anchor_->close();
}

TimerHandle MainExecutor::runAfter(double seconds, Job job)
{
#ifndef NDEBUG
    if (!isMainThread()) {
        detail::failMainThreadAssertion(__FILE__, __LINE__, "MainExecutor::runAfter");
    }
#endif
    const double delay = std::isnan(seconds) || seconds < 0 ? 0.0 : seconds;
    return TimerHandle(anchor_, startTimer(delay, std::move(job)));
}

void MainExecutor::discardPendingWork()
{
    // Destroying a frame or a job may queue more work (a destructor that posts, a
    // cancellation that wakes a task); repeat until nothing is left.
    for (;;) {
        std::vector<detail::ResumeToken> parked = anchor_->takeParked();
        std::vector<Job> queued = takePendingWork();
        if (parked.empty() && queued.empty()) {
            return;
        }
    }
}

void MainExecutor::shutdown()
{
    discardPendingWork();
    anchor_->close();
}

MainExecutor& MainExecutor::current()
{
    MainExecutor* executor = installed();
    if (executor == nullptr) {
        throw std::logic_error("No main executor is installed.");
    }
    return *executor;
}

MainExecutor* MainExecutor::installed() noexcept { return installedExecutor.load(std::memory_order_acquire); }

MainExecutor::Scope::Scope(MainExecutor& executor)
    : previous_(installedExecutor.exchange(&executor, std::memory_order_acq_rel))
{
}

MainExecutor::Scope::~Scope() { installedExecutor.store(previous_, std::memory_order_release); }

}  // namespace quillora::foundation
