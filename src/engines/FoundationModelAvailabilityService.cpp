#include "engines/FoundationModelAvailabilityService.h"

#include <utility>

#include "engines/SystemFoundationModelAvailabilityProvider.h"
#include "engines/UnsupportedFoundationModelAvailabilityProvider.h"

namespace quillora {

std::shared_ptr<FoundationModelAvailabilityService> FoundationModelAvailabilityService::make(
    std::shared_ptr<FoundationModelAvailabilityProviding> provider)
{
    foundation::assertMainThread();
    std::shared_ptr<FoundationModelAvailabilityService> service(
        new FoundationModelAvailabilityService(provider ? std::move(provider) : makeProvider()));
    service->observationTask_ =
        service->provider_->observe([weak = std::weak_ptr(service)](FoundationModelAvailabilityState changed) {
            if (const std::shared_ptr<FoundationModelAvailabilityService> service = weak.lock()) {
                service->state.set(std::move(changed));
            }
        });
    return service;
}

FoundationModelAvailabilityService::FoundationModelAvailabilityService(
    std::shared_ptr<FoundationModelAvailabilityProviding> provider)
    : state(provider->currentState()), provider_(std::move(provider))
{
}

FoundationModelAvailabilityService::~FoundationModelAvailabilityService()
{
    if (observationTask_) {
        observationTask_->cancel();
    }
}

std::shared_ptr<FoundationModelAvailabilityProviding> FoundationModelAvailabilityService::makeProvider()
{
    if (platform::OnDeviceLanguageModel* system = platform::systemOnDeviceLanguageModel()) {
        return std::make_shared<SystemFoundationModelAvailabilityProvider>(
            system->configured(platform::OnDeviceModelUseCase::general,
                               platform::OnDeviceModelGuardrails::permissiveContentTransformations));
    }
    return std::make_shared<UnsupportedFoundationModelAvailabilityProvider>(
        FoundationModelAvailabilityState::unavailable(unsupportedSystemMessage));
}

}  // namespace quillora
