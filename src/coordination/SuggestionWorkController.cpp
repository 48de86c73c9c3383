#include "coordination/SuggestionWorkController.h"

#include <algorithm>

namespace quillora {

using foundation::Task;

std::shared_ptr<SuggestionWorkController> SuggestionWorkController::create()
{
    return std::shared_ptr<SuggestionWorkController>(new SuggestionWorkController());
}

uint64_t SuggestionWorkController::startPresentationGate(int64_t milliseconds)
{
    const uint64_t workID = invalidateWork();
    const double seconds = static_cast<double>(std::max<int64_t>(milliseconds, 0)) / 1000.0;
    presentationGateTask_ = runPresentationGate(weak_from_this(), seconds, workID);
    return workID;
}

Task<void> SuggestionWorkController::runPresentationGate(std::weak_ptr<SuggestionWorkController> weakSelf,
                                                         double seconds, uint64_t workID)
{
    try {
        co_await foundation::sleepFor(seconds);
    } catch (const foundation::CancellationError&) {
        co_return;
    }
    const auto self = weakSelf.lock();
    if (!self || foundation::isCurrentTaskCancelled()) {
        co_return;
    }
    if (workID == self->latestWorkID) {
        self->presentationGateSatisfiedWorkID_ = workID;
    }
}

void SuggestionWorkController::startGeneration(uint64_t workID, Operation operation)
{
    foundation::assertMainThread();
    if (generationTask_) {
        generationTask_->cancel();
    }
    generationTask_ = runGeneration(weak_from_this(), workID, std::move(operation));
}

Task<void> SuggestionWorkController::runGeneration(std::weak_ptr<SuggestionWorkController> weakSelf, uint64_t workID,
                                                   Operation operation)
{
    // Held strongly until the operation finishes.
    const auto self = weakSelf.lock();
    if (!self || foundation::isCurrentTaskCancelled() || workID != self->latestWorkID) {
        co_return;
    }
    // The operation runs as a task of its own; it sees this task's cancellation as its own.
    const Task<void> running = operation();
    const foundation::CancellationRegistration forwarding =
        foundation::currentCancellationToken().onCancel([running] { running.cancel(); });
    co_await running;
}

SuggestionWorkController::PresentationGateWait SuggestionWorkController::waitForPresentationGate(uint64_t workID)
{
    foundation::assertMainThread();
    return PresentationGateWait(weak_from_this(), workID);
}

bool SuggestionWorkController::PresentationGateWait::await_ready()
{
    const auto controller = controller_.lock();
    if (!controller || workID_ != controller->latestWorkID) {
        stale_ = true;
        return true;
    }
    if (controller->presentationGateTask_ && !controller->presentationGateTask_->isFinished()) {
        gate_ = controller->presentationGateTask_;
        return false;
    }
    return true;
}

bool SuggestionWorkController::PresentationGateWait::await_resume() const
{
    if (stale_) {
        return false;
    }
    const auto controller = controller_.lock();
    return controller && workID_ == controller->latestWorkID && !foundation::isCurrentTaskCancelled();
}

void SuggestionWorkController::cancelAll()
{
    foundation::assertMainThread();
    for (std::optional<Task<void>>* task : {&presentationGateTask_, &generationTask_}) {
        if (*task) {
            (*task)->cancel();
            task->reset();
        }
    }
    presentationGateSatisfiedWorkID_.reset();
}

uint64_t SuggestionWorkController::invalidateWork()
{
    cancelAll();
    return ++latestWorkID;
}

bool SuggestionWorkController::isPresentationGateOpen(uint64_t workID) const
{
    return workID == latestWorkID && (!presentationGateTask_ || presentationGateSatisfiedWorkID_ == workID);
}

}  // namespace quillora
