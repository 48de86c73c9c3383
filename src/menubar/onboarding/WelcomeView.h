#pragma once

#include <functional>
#include <memory>

#include "foundation/Geometry.h"
#include "menubar/guidance/PermissionGuidanceController.h"
#include "platform/WindowSystem.h"

namespace quillora {

class FoundationModelAvailabilityService;
class ModelDownloadManager;
class PermissionManager;
class RuntimeBootstrapModel;
class SuggestionSettingsModel;

// The onboarding window's content: it starts at its first step, asks its window for another
// size through the preferred-size callback when its content wants one, and calls the dismiss
// callback when onboarding is finished.
class WelcomeView final : public platform::HostedView {
public:
    // The services of the onboarding steps, in the order the welcome coordinator keeps them.
    struct Services {
        std::shared_ptr<PermissionManager> permissionManager;
        std::shared_ptr<PermissionGuidanceController> permissionGuidanceController;
        std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
        std::shared_ptr<ModelDownloadManager> modelDownloadManager;
        std::shared_ptr<SuggestionSettingsModel> suggestionSettings;
        std::shared_ptr<FoundationModelAvailabilityService> foundationModelAvailabilityService;
    };

    WelcomeView(Services services, std::function<void(foundation::Size)> onPreferredSize,
                std::function<void()> onDismiss)
        : services_(std::move(services)), onPreferredSize_(std::move(onPreferredSize)), onDismiss_(std::move(onDismiss))
    {
    }

    const Services& services() const { return services_; }
    // The step shown, counted from 0.
    int currentStep() const { return currentStep_; }

    // The content wants its window's content area to be `size`.
    void requestPreferredSize(foundation::Size size) const
    {
        if (onPreferredSize_) {
            onPreferredSize_(size);
        }
    }
    // Onboarding is finished.
    void finish() const
    {
        if (onDismiss_) {
            onDismiss_();
        }
    }

private:
    Services services_;
    std::function<void(foundation::Size)> onPreferredSize_;
    std::function<void()> onDismiss_;
    int currentStep_ = 0;
};

}  // namespace quillora
