#include "app/LaunchAtLoginService.h"

#include <utility>

#include "app/diagnostics/DiagnosticRedactor.h"

namespace quillora {

std::shared_ptr<LaunchAtLoginService> LaunchAtLoginService::create(platform::LoginItems& appService,
                                                                   std::optional<std::string> bundlePath)
{
    return std::shared_ptr<LaunchAtLoginService>(new LaunchAtLoginService(appService, std::move(bundlePath)));
}

LaunchAtLoginService::LaunchAtLoginService(platform::LoginItems& appService, std::optional<std::string> bundlePath)
    : appService_(appService), bundlePath_(std::move(bundlePath))
{
    state_.set(currentState());
}

bool LaunchAtLoginService::isAppTranslocated(const std::optional<std::string>& bundlePath)
{
    return bundlePath && bundlePath->find("/AppTranslocation/") != std::string::npos;
}

LaunchAtLoginState LaunchAtLoginService::currentState()
{
    switch (appService_.status()) {
    case platform::LoginItemStatus::notRegistered: return LaunchAtLoginState::disabled();
    case platform::LoginItemStatus::enabled: return LaunchAtLoginState::enabled();
    case platform::LoginItemStatus::requiresApproval: return LaunchAtLoginState::requiresApproval();
    case platform::LoginItemStatus::notFound:
        return isAppTranslocated(bundlePath_) ? LaunchAtLoginState::unavailable(std::string(translocatedMessage))
                                              : LaunchAtLoginState::disabled();
    case platform::LoginItemStatus::unknown: break;
    }
    return LaunchAtLoginState::unavailable(std::string(unknownMessage));
}

void LaunchAtLoginService::refresh() { state_.set(currentState()); }

void LaunchAtLoginService::setEnabled(bool enabled)
{
    try {
        if (enabled) {
            appService_.registerItem();
        } else {
            appService_.unregisterItem();
        }
        lastErrorMessage_.set(std::nullopt);
    } catch (const platform::LoginItemError& error) {
        lastErrorMessage_.set(DiagnosticRedactor::redactLocalPaths(DiagnosticRedactor::redact(error.what())));
    }
    refresh();
}

}  // namespace quillora
