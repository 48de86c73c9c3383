#include "engines/SystemFoundationModelAvailabilityProvider.h"

#include <utility>

#include "foundation/CancellationToken.h"
#include "foundation/Continuation.h"

namespace quillora {

using platform::OnDeviceModelAvailability;

SystemFoundationModelAvailabilityProvider::SystemFoundationModelAvailabilityProvider(
    std::shared_ptr<platform::OnDeviceLanguageModel> model)
    : model_(std::move(model))
{
}

FoundationModelAvailabilityState SystemFoundationModelAvailabilityProvider::state(
    const OnDeviceModelAvailability& availability)
{
    if (availability.isAvailable) {
        return FoundationModelAvailabilityState::available();
    }
    switch (availability.reason) {
    case OnDeviceModelAvailability::UnavailableReason::deviceNotEligible:
        return FoundationModelAvailabilityState::unavailable("This computer is not eligible for the system model.");
    case OnDeviceModelAvailability::UnavailableReason::appleIntelligenceNotEnabled:
        return FoundationModelAvailabilityState::unavailable(
            "The system model is turned off in the desktop's settings.");
    case OnDeviceModelAvailability::UnavailableReason::modelNotReady:
        return FoundationModelAvailabilityState::unavailable(
            "The on-device system model is still preparing or downloading.");
    case OnDeviceModelAvailability::UnavailableReason::other: break;
    }
    return FoundationModelAvailabilityState::unavailable(
        "The on-device system model is unavailable for an unknown reason.");
}

FoundationModelAvailabilityState SystemFoundationModelAvailabilityProvider::currentState() const
{
    return state(model_->availability());
}

FoundationModelAvailabilityState SystemFoundationModelAvailabilityProvider::refreshedState()
{
    return state(model_->availability());
}

std::optional<foundation::Task<void>> SystemFoundationModelAvailabilityProvider::observe(ChangeHandler onChange)
{
    foundation::assertMainThread();
    return observationLoop(weak_from_this(), std::move(onChange), currentState());
}

foundation::Task<void> SystemFoundationModelAvailabilityProvider::observationLoop(
    std::weak_ptr<SystemFoundationModelAvailabilityProvider> weak, ChangeHandler onChange,
    FoundationModelAvailabilityState delivered)
{
    while (!foundation::isCurrentTaskCancelled()) {
        foundation::CancellationRegistration cancelling;
        try {
            co_await foundation::withContinuation<void>([&](foundation::Continuation<void> continuation) {
                const std::shared_ptr<SystemFoundationModelAvailabilityProvider> provider = weak.lock();
                if (!provider) {
                    continuation.resume();
                    return;
                }
                // The notification may come on any thread; it only resumes this task.
                const OnDeviceModelAvailability read =
                    provider->model_->observeAvailability([continuation] { continuation.resume(); });
                if (state(read) != delivered) {
                    continuation.resume();
                }
                cancelling = foundation::currentCancellationToken().onCancel([continuation] { continuation.resume(); });
            });
        } catch (const foundation::AbandonedContinuationError&) {
            // The model dropped its observers: it is gone, and no change will come.
            co_return;
        }
        cancelling.reset();
        if (foundation::isCurrentTaskCancelled()) {
            co_return;
        }
        const std::shared_ptr<SystemFoundationModelAvailabilityProvider> provider = weak.lock();
        if (!provider) {
            co_return;
        }
        delivered = provider->refreshedState();
        onChange(delivered);
    }
}

}  // namespace quillora
