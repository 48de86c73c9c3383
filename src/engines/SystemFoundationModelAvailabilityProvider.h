#pragma once

#include <memory>

#include "engines/FoundationModelAvailabilityProviding.h"
#include "platform/OnDeviceLanguageModel.h"

namespace quillora {

// The availability of the system's on-device model, read from the model and followed as it
// changes. The on-device engine takes the model from it. Main thread only; make it in a
// shared_ptr, since its observation holds it weakly.
class SystemFoundationModelAvailabilityProvider final
    : public FoundationModelAvailabilityProviding,
      public std::enable_shared_from_this<SystemFoundationModelAvailabilityProvider> {
public:
    explicit SystemFoundationModelAvailabilityProvider(std::shared_ptr<platform::OnDeviceLanguageModel> model);

    const std::shared_ptr<platform::OnDeviceLanguageModel>& model() const { return model_; }

    FoundationModelAvailabilityState currentState() const override;
    FoundationModelAvailabilityState refreshedState() override;
    // One main-thread task that awaits each change of the model's availability, without
    // polling, and hands on the state read after it. It holds the provider weakly and ends
    // when cancelled or when the provider is gone. The first delivery comes only after the
    // first change. A change that lands while a state is being delivered (before the next
    // observation is registered) is not lost: the value read at registration is compared with
    // the state delivered last and handed on at once when they differ.
    std::optional<foundation::Task<void>> observe(ChangeHandler onChange) override;

    // The user-facing state of a platform availability.
    static FoundationModelAvailabilityState state(const platform::OnDeviceModelAvailability& availability);

private:
    static foundation::Task<void> observationLoop(std::weak_ptr<SystemFoundationModelAvailabilityProvider> weak,
                                                  ChangeHandler onChange, FoundationModelAvailabilityState delivered);

    const std::shared_ptr<platform::OnDeviceLanguageModel> model_;
};

}  // namespace quillora
