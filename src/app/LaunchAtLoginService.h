#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/LaunchAtLoginState.h"
#include "foundation/Published.h"
#include "platform/LoginItems.h"

namespace quillora {

// Opening at login for the settings window: publishes whether it is on, off, waiting for the
// user's approval or unavailable (with the reason), switches it, and publishes a redacted
// error text when a switch fails.
//
// Main thread only. The login items must outlive the service.
class LaunchAtLoginService final {
public:
    static constexpr std::string_view translocatedMessage =
        "Quit Quillora, then start it once directly from where it is installed. This copy runs from a temporary "
        "folder.";
    static constexpr std::string_view unknownMessage = "Open at Login is unavailable for an unknown reason.";

    // `bundlePath` is the application's own path (ApplicationBundle::main().bundlePath).
    static std::shared_ptr<LaunchAtLoginService> create(platform::LoginItems& appService,
                                                        std::optional<std::string> bundlePath);

    const foundation::Published<LaunchAtLoginState>& state() const { return state_; }
    // The redacted description of the last failed switch; none after a successful one.
    const foundation::Published<std::optional<std::string>>& lastErrorMessage() const { return lastErrorMessage_; }

    // Reads the status again and publishes it, changed or not.
    void refresh();
    // Registers (true) or removes (false) the login item, then refreshes.
    void setEnabled(bool enabled);

    // Whether the path is that of a quarantined copy the system runs from elsewhere.
    static bool isAppTranslocated(const std::optional<std::string>& bundlePath);

private:
    LaunchAtLoginService(platform::LoginItems& appService, std::optional<std::string> bundlePath);
    LaunchAtLoginState currentState();

    foundation::Published<LaunchAtLoginState> state_;
    foundation::Published<std::optional<std::string>> lastErrorMessage_;
    platform::LoginItems& appService_;
    const std::optional<std::string> bundlePath_;
};

}  // namespace quillora
