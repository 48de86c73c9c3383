#pragma once

#include <string>

namespace quillora {

// Whether the on-device model can be used, and if not, the user-facing reason.
struct FoundationModelAvailabilityState {
    bool isAvailable = true;
    // The reason it is unavailable; empty while available.
    std::string reason{};

    static FoundationModelAvailabilityState available() { return {}; }
    static FoundationModelAvailabilityState unavailable(std::string reason)
    {
        return {.isAvailable = false, .reason = std::move(reason)};
    }

    // "The system model is available." or the reason.
    std::string message() const;

    bool operator==(const FoundationModelAvailabilityState&) const = default;
};

}  // namespace quillora
