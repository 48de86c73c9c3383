#include "settings/tabs/GeneralTab.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "app/AppUpdateManager.h"
#include "app/LaunchAtLoginService.h"
#include "core/SecureCredentialStore.h"
#include "foundation/Files.h"
#include "platform/ApplicationBundle.h"

namespace quillora {

UninstallLocations UninstallLocations::current()
{
    namespace files = foundation::files;
    const platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
    // The entry the XDG autostart login item writes, named after the bundle identifier.
    const std::string identifier = bundle.bundleIdentifier.value_or("dev.quillora.app");
    return {
        .program = files::pathFromHome(platform::ApplicationBundle::runningProgramPath().value_or("quillora")),
        .autostartEntry =
            files::pathFromHome(files::configurationDirectory() / "autostart" / (identifier + ".desktop")),
        .dataFolder = files::pathFromHome(files::dataDirectory() / "Quillora"),
        .configurationFolder = files::pathFromHome(files::configurationDirectory() / "Quillora"),
        .cacheFolder = files::pathFromHome(files::cacheDirectory() / "Quillora"),
        .keyringService = std::string(SecureCredentialStore::service),
    };
}

std::string uninstallNoteText(const UninstallLocations& locations)
{
    const std::pair<std::string_view, const std::string*> places[] = {
        {"{program}", &locations.program},   {"{autostart}", &locations.autostartEntry},
        {"{data}", &locations.dataFolder},   {"{configuration}", &locations.configurationFolder},
        {"{cache}", &locations.cacheFolder}, {"{keyring}", &locations.keyringService},
    };
    std::string text(GeneralTab::uninstallNote);
    for (const auto& [place, value] : places) {
        if (const std::size_t at = text.find(place); at != std::string::npos) {
            text.replace(at, place.size(), *value);
        }
    }
    return text;
}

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

SoftwareUpdateRow softwareUpdateRow(const AppUpdateManager* manager)
{
    if (manager == nullptr) {
        return {};
    }
    if (manager->isUpdaterReady().value()) {
        return {.isEnabled = true};
    }
    return {.isEnabled = false, .note = manager->unavailableReason()};
}

LaunchAtLoginRow launchAtLoginRow(const LaunchAtLoginService& service)
{
    return launchAtLoginRow(service.state().value(), service.lastErrorMessage().value());
}

}  // namespace quillora
