#pragma once

#include <string>

namespace quillora {

// Whether the application opens at login, as the settings show it.
struct LaunchAtLoginState {
    enum class Kind {
        // Opening at login cannot be offered; `message` tells why.
        unavailable,
        enabled,
        disabled,
        // Registered, but the user must still allow it in the system's settings.
        requiresApproval,
    };

    Kind kind = Kind::disabled;
    // Set for unavailable only.
    std::string message;

    bool operator==(const LaunchAtLoginState&) const = default;

    static LaunchAtLoginState unavailable(std::string message) { return {Kind::unavailable, std::move(message)}; }
    static LaunchAtLoginState enabled() { return {Kind::enabled, {}}; }
    static LaunchAtLoginState disabled() { return {Kind::disabled, {}}; }
    static LaunchAtLoginState requiresApproval() { return {Kind::requiresApproval, {}}; }
};

}  // namespace quillora
