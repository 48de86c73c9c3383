#include "settings/tabs/GeneralTab.h"

#include "app/LaunchAtLoginService.h"

namespace quillora {

bool isLaunchAtLoginOn(const LaunchAtLoginState& state) { return state.kind == LaunchAtLoginState::Kind::enabled; }

std::optional<std::string> launchAtLoginMessage(const LaunchAtLoginState& state,
                                                const std::optional<std::string>& lastErrorMessage)
{
    if (lastErrorMessage) {
        return lastErrorMessage;
    }
    switch (state.kind) {
    case LaunchAtLoginState::Kind::requiresApproval: return std::string(GeneralTab::requiresApprovalMessage);
    case LaunchAtLoginState::Kind::unavailable: return state.message;
    case LaunchAtLoginState::Kind::enabled:
    case LaunchAtLoginState::Kind::disabled: return std::nullopt;
    }
    return std::nullopt;
}

MenuBarStatusColorRole launchAtLoginMessageColor(const LaunchAtLoginState& state,
                                                 const std::optional<std::string>& lastErrorMessage)
{
    if (lastErrorMessage) {
        return MenuBarStatusColorRole::red;
    }
    if (state.kind == LaunchAtLoginState::Kind::requiresApproval) {
        return MenuBarStatusColorRole::orange;
    }
    return MenuBarStatusColorRole::secondary;
}

LaunchAtLoginRow launchAtLoginRow(const LaunchAtLoginState& state, const std::optional<std::string>& lastErrorMessage)
{
    return {
        .isOn = isLaunchAtLoginOn(state),
        .isEnabled = state.kind != LaunchAtLoginState::Kind::unavailable,
        .message = launchAtLoginMessage(state, lastErrorMessage),
        .messageColor = launchAtLoginMessageColor(state, lastErrorMessage),
    };
}

LaunchAtLoginRow launchAtLoginRow(const LaunchAtLoginService& service)
{
    return launchAtLoginRow(service.state().value(), service.lastErrorMessage().value());
}

}  // namespace quillora
