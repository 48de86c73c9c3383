#pragma once

#include <memory>
#include <optional>

#include "engines/FoundationModelAvailabilityProviding.h"
#include "engines/FoundationModelAvailabilityState.h"
#include "foundation/Published.h"

namespace quillora {

// Tells the application whether the on-device model can be used, and if not, why: it
// publishes the provider's state and follows its changes. Every assignment of `state` reaches
// its subscribers, an unchanged value too. Main thread only; made in a shared_ptr (make()),
// since the provider's callback holds the service weakly.
class FoundationModelAvailabilityService final
    : public std::enable_shared_from_this<FoundationModelAvailabilityService> {
public:
    // The text where the system has no on-device model, as on Linux.
    static constexpr const char* unsupportedSystemMessage = "No on-device system model on Linux.";

    // Uses `provider`, or makeProvider()'s when none is given; starts with the provider's
    // current state and follows its changes.
    static std::shared_ptr<FoundationModelAvailabilityService> make(
        std::shared_ptr<FoundationModelAvailabilityProviding> provider = nullptr);
    ~FoundationModelAvailabilityService();
    FoundationModelAvailabilityService(const FoundationModelAvailabilityService&) = delete;
    FoundationModelAvailabilityService& operator=(const FoundationModelAvailabilityService&) = delete;

    // The system provider over the installed on-device model, made for general use with
    // permissive content transformations; the unsupported provider when none is installed.
    static std::shared_ptr<FoundationModelAvailabilityProviding> makeProvider();

    foundation::Published<FoundationModelAvailabilityState> state;

    const std::shared_ptr<FoundationModelAvailabilityProviding>& provider() const { return provider_; }
    const std::optional<foundation::Task<void>>& observationTask() const { return observationTask_; }

private:
    explicit FoundationModelAvailabilityService(std::shared_ptr<FoundationModelAvailabilityProviding> provider);

    std::shared_ptr<FoundationModelAvailabilityProviding> provider_;
    std::optional<foundation::Task<void>> observationTask_;
};

}  // namespace quillora
