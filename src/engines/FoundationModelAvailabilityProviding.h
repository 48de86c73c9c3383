#pragma once

#include <functional>
#include <optional>

#include "engines/FoundationModelAvailabilityState.h"
#include "foundation/Task.h"

namespace quillora {

// A source of the on-device model's availability. Main thread only.
class FoundationModelAvailabilityProviding {
public:
    using ChangeHandler = std::function<void(FoundationModelAvailabilityState)>;

    virtual ~FoundationModelAvailabilityProviding() = default;

    virtual FoundationModelAvailabilityState currentState() const = 0;
    // The state now; the on-device engine asks before each generation.
    virtual FoundationModelAvailabilityState refreshedState() = 0;
    // Hands each new state to `onChange` on the main thread, from the returned task; none when
    // the source never changes.
    virtual std::optional<foundation::Task<void>> observe(ChangeHandler onChange) = 0;
};

}  // namespace quillora
