#include "settings/SettingsView.h"

#include "app/AppUpdateManager.h"
#include "app/LaunchAtLoginService.h"
#include "app/PermissionManager.h"
#include "foundation/MainExecutor.h"
#include "platform/ApplicationRegistry.h"
#include "platform/DesktopAppearance.h"
#include "settings/frame/AppVersion.h"

namespace quillora {

SettingsView::SettingsView(Services services, SettingsTab initialSettingsTab)
    : SettingsView(std::move(services), initialSettingsTab, Platform{})
{
}

SettingsView::SettingsView(Services services, SettingsTab initialSettingsTab, Platform platform)
    : services_(std::move(services)), initialSettingsTab_(initialSettingsTab),
      desktopAppearance_(platform.desktopAppearance),
      bundle_(platform.bundle ? std::move(*platform.bundle) : platform::ApplicationBundle::main()),
      eventTaps_(platform.eventTaps), applicationRegistry_(platform.applicationRegistry),
      wallClock_(std::move(platform.wallClock)), platform_(std::move(platform)),
      lifetime_(std::make_shared<SettingsView*>(this))
{
    observeEngineChanges();
}

SettingsView::~SettingsView() = default;

platform::DesktopAppearance& SettingsView::desktopAppearance() const
{
    return desktopAppearance_ != nullptr ? *desktopAppearance_ : platform::DesktopAppearance::shared();
}

platform::ApplicationRegistry& SettingsView::applicationRegistry() const
{
    return applicationRegistry_ != nullptr ? *applicationRegistry_ : platform::ApplicationRegistry::shared();
}

foundation::WallTime SettingsView::now() const
{
    return wallClock_ ? wallClock_() : foundation::MainExecutor::current().now();
}

void SettingsView::selectTab(SettingsTab tab)
{
    updateState([tab](SettingsViewState& state) { state.selectedSettingsTab = tab; });
}

void SettingsView::viewDidAppear()
{
    if (hasAppeared_) {
        return;
    }
    hasAppeared_ = true;
    selectTab(initialSettingsTab_);
    if (services_.launchAtLoginService) {
        services_.launchAtLoginService->refresh();
    }
    if (services_.permissionManager) {
        services_.permissionManager->refresh();
    }
    loadCloudProviderKeys();
}

void SettingsView::showChangelog()
{
    updateState([](SettingsViewState& state) { state.isShowingChangelog = true; });
}

void SettingsView::dismissChangelog()
{
    updateState([](SettingsViewState& state) { state.isShowingChangelog = false; });
}

std::string SettingsView::changelogURL() const
{
    if (!services_.appUpdateManager) {
        return {};
    }
    return services_.appUpdateManager->releaseNotesURL(appVersionDisplayString(bundle_));
}

foundation::Task<void> SettingsView::startManualUpdateCheck() { return runManualUpdateCheck(lifetime_); }

foundation::Task<void> SettingsView::runManualUpdateCheck(std::weak_ptr<SettingsView*> weak)
{
    std::shared_ptr<AppUpdateManager> manager;
    if (const std::shared_ptr<SettingsView*> view = weak.lock()) {
        manager = (*view)->services_.appUpdateManager;
    }
    if (manager) {
        co_await manager->checkForUpdatesManually();
    }
}

TabHeaderRow tabHeaderRow(SettingsTab tab)
{
    return {.systemImage = systemImage(tab), .title = title(tab), .subtitle = subtitle(tab)};
}

}  // namespace quillora
