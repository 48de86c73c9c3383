#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/Task.h"

namespace quillora {

// Decides which piece of suggestion work is current. Every scheduled cycle, engine call and
// presentation is tied to a work identifier issued here; a step of older work compares its
// identifier with latestWorkID and stops quietly when they differ. Generation starts at once;
// only presentation waits, at a gate that opens after the debounce. The controller decides
// nothing about text, focus or settings.
//
// Main thread only. Create it with create(): its tasks hold it weakly, so a released
// controller leaves its pending gate harmless.
class SuggestionWorkController : public std::enable_shared_from_this<SuggestionWorkController> {
public:
    using Operation = std::function<foundation::Task<void>()>;
    class PresentationGateWait;

    static std::shared_ptr<SuggestionWorkController> create();

    SuggestionWorkController(const SuggestionWorkController&) = delete;
    SuggestionWorkController& operator=(const SuggestionWorkController&) = delete;

    // The identifier of the newest work; an identifier is current exactly when it equals this.
    // It only ever moves on by one, wrapping from the largest value to 0. Work is invalidated
    // without a new gate by cancelAll() followed by an increment (invalidateWork()).
    uint64_t latestWorkID = 0;

    // Cancels everything, issues a new identifier and starts its gate, which opens after
    // `milliseconds` (a negative delay counts as 0; even 0 opens only once the main executor
    // has run the gate). Returns the new identifier.
    uint64_t startPresentationGate(int64_t milliseconds);

    // Replaces the engine-call task: the previous one is cancelled, and `operation` runs in a
    // new main-thread task only when workID is still current when that task starts. Cancelling
    // the engine-call task cancels the operation's task too. The gate and the identifiers are
    // not touched.
    void startGeneration(uint64_t workID, Operation operation);

    // co_await inside a task: true when a result of this work may be presented, that is when
    // workID is still current once the current gate has finished (at once when there is no
    // gate) and the awaiting task has not been cancelled. A stale identifier answers false at
    // once; a gate cancelled by newer work wakes its waiters early, and they answer false.
    [[nodiscard]] PresentationGateWait waitForPresentationGate(uint64_t workID);

    // Cancels the gate and engine-call tasks and closes the gate; latestWorkID stays.
    void cancelAll();
    // cancelAll() followed by adding 1 to latestWorkID; returns the new identifier.
    uint64_t invalidateWork();

    // The test for callers that must not suspend: workID is current and its gate has opened
    // (or there is no gate task).
    bool isPresentationGateOpen(uint64_t workID) const;
    // The identifier whose gate has opened, if any; cleared by cancelAll() and by a new gate.
    std::optional<uint64_t> presentationGateSatisfiedWorkID() const { return presentationGateSatisfiedWorkID_; }

private:
    SuggestionWorkController() = default;

    static foundation::Task<void> runPresentationGate(std::weak_ptr<SuggestionWorkController> weakSelf, double seconds,
                                                      uint64_t workID);
    static foundation::Task<void> runGeneration(std::weak_ptr<SuggestionWorkController> weakSelf, uint64_t workID,
                                                Operation operation);

    std::optional<foundation::Task<void>> presentationGateTask_;
    std::optional<foundation::Task<void>> generationTask_;
    std::optional<uint64_t> presentationGateSatisfiedWorkID_;
};

// The awaitable of waitForPresentationGate. It runs in the awaiting task, so that task's
// cancellation is the one that counts, and it holds the controller only weakly while waiting.
class SuggestionWorkController::PresentationGateWait {
public:
    bool await_ready();
    template <class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) const
    {
        gate_->operator co_await().await_suspend(handle);
    }
    bool await_resume() const;

private:
    friend class SuggestionWorkController;
    PresentationGateWait(std::weak_ptr<SuggestionWorkController> controller, uint64_t workID)
        : controller_(std::move(controller)), workID_(workID)
    {
    }

    std::weak_ptr<SuggestionWorkController> controller_;
    uint64_t workID_;
    bool stale_ = false;
    std::optional<foundation::Task<void>> gate_;
};

}  // namespace quillora
