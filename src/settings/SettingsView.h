#pragma once

#include <functional>
#include <memory>

#include "core/SettingsTab.h"
#include "personalization/CompletionStatisticsStore.h"
#include "platform/WindowSystem.h"

namespace quillora {

class AppUpdateManager;
class EncryptedWritingHistoryStore;
class FocusTrackingModel;
class FoundationModelAvailabilityService;
class LaunchAtLoginService;
class LocalPersonalizationStore;
class ModelDownloadManager;
class PermissionManager;
class RuntimeBootstrapModel;
class SuggestionCoordinator;
class SuggestionSettingsModel;

// The settings window's content: the services it reads and changes, the callback that shows
// onboarding, and the tab shown first.
class SettingsView final : public platform::HostedView {
public:
    // The services of the settings window, in the order the window coordinator keeps them.
    struct Services {
        std::shared_ptr<AppUpdateManager> appUpdateManager;
        std::shared_ptr<LaunchAtLoginService> launchAtLoginService;
        std::shared_ptr<PermissionManager> permissionManager;
        std::shared_ptr<FocusTrackingModel> focusModel;
        std::shared_ptr<SuggestionSettingsModel> suggestionSettings;
        std::shared_ptr<SuggestionCoordinator> suggestionCoordinator;
        std::shared_ptr<LocalPersonalizationStore> personalizationStore;
        std::shared_ptr<CompletionStatisticsStore> completionStatisticsStore;
        std::shared_ptr<EncryptedWritingHistoryStore> writingHistoryStore;
        std::shared_ptr<FoundationModelAvailabilityService> foundationModelAvailabilityService;
        std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
        std::shared_ptr<ModelDownloadManager> modelDownloadManager;
    };

    SettingsView(Services services, std::function<void()> onShowWelcome, SettingsTab initialTab)
        : services_(std::move(services)), onShowWelcome_(std::move(onShowWelcome)), selectedTab_(initialTab)
    {
    }

    const Services& services() const { return services_; }
    SettingsTab selectedTab() const { return selectedTab_; }
    void selectTab(SettingsTab tab) { selectedTab_ = tab; }
    // Shows onboarding again (the General tab's action).
    void showWelcome() const
    {
        if (onShowWelcome_) {
            onShowWelcome_();
        }
    }

private:
    Services services_;
    std::function<void()> onShowWelcome_;
    SettingsTab selectedTab_;
};

}  // namespace quillora
