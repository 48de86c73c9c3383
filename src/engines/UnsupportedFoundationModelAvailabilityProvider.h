#pragma once

#include "engines/FoundationModelAvailabilityProviding.h"

namespace quillora {

// The source where the system has no on-device model: one fixed state that never changes.
class UnsupportedFoundationModelAvailabilityProvider final : public FoundationModelAvailabilityProviding {
public:
    explicit UnsupportedFoundationModelAvailabilityProvider(FoundationModelAvailabilityState state)
        : state_(std::move(state))
    {
    }

    FoundationModelAvailabilityState currentState() const override { return state_; }
    FoundationModelAvailabilityState refreshedState() override { return state_; }
    std::optional<foundation::Task<void>> observe(ChangeHandler) override { return std::nullopt; }

private:
    FoundationModelAvailabilityState state_;
};

}  // namespace quillora
