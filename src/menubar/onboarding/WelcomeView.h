#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Geometry.h"
#include "menubar/ViewRefreshScheduler.h"
#include "menubar/guidance/PermissionGuidanceController.h"
#include "menubar/onboarding/EngineChoiceStep.h"
#include "menubar/onboarding/WelcomePermissionStepView.h"
#include "menubar/onboarding/WelcomeStep.h"
#include "platform/WindowSystem.h"

namespace quillora {

class FoundationModelAvailabilityService;
class ModelDownloadManager;
class PermissionManager;
class RuntimeBootstrapModel;
class SuggestionSettingsModel;

// A row of the onboarding sidebar.
struct WelcomeStepRowState {
    WelcomeStep step{};
    bool isActive = false;
    bool isComplete = false;

    bool operator==(const WelcomeStepRowState&) const = default;
};

// The onboarding window's content: it leads from the welcome page through the permissions and
// the engine choice to the closing page, in that fixed order, tells its window the content size
// that suits the current step, and calls the dismiss callback when onboarding is finished. It
// takes no window decision and writes no setting of its own.
//
// It follows the published values its pages read (grants, engine, on-device availability,
// download states, installed models and selection, accept key label) through the views' refresh
// rule: each refresh tells its widget to redraw. Services
// that are absent count as nothing granted, installed or available. Main thread only.
class WelcomeView final : public platform::HostedView {
public:
    static constexpr int stepCount = 4;
    static constexpr foundation::Size windowContentSize{820, 700};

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
                std::function<void()> onDismiss);
    ~WelcomeView() override;
    WelcomeView(const WelcomeView&) = delete;
    WelcomeView& operator=(const WelcomeView&) = delete;

    const Services& services() const { return services_; }
    WelcomeStep step() const { return step_; }
    // The step shown, counted from 0.
    int currentStep() const { return toRawValue(step_); }

    // "2 of 4".
    std::string counterText() const;
    std::array<WelcomeStepRowState, stepCount> sidebarRows() const;
    // The window content size, the same for every step: a window that changed its size and place
    // with each page would move its buttons from under the pointer. It is the room the largest
    // page needs (the engine step with the model catalogue open).
    foundation::Size preferredWindowSize() const;

    const WelcomePermissionStepView& permissionStep() const { return permissionStep_; }
    WelcomePermissionStepView& permissionStep() { return permissionStep_; }
    const EngineChoiceStep& engineStep() const { return engineStep_; }
    std::string doneUsageSentence() const;

    // The moves between the steps; each acts only from its own step.
    void startSetup();
    void goBack();
    void goForward();
    // The closing page's button: onboarding is finished.
    void finish() const;

    // The window showed the view: the first time it reports its preferred size.
    void appeared();
    // The window hid or closed: a guidance the permissions step started ends.
    void disappeared();

    // The content wants its window's content area to be `size`.
    void requestPreferredSize(foundation::Size size) const;

    // Called after each change of the step and each refresh, for the widget to redraw.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
    // Runs the refresh now (the refresh rule runs it on the next turn after a publish).
    void refresh();

private:
    void setStep(WelcomeStep step);
    void reportPreferredSizeIfChanged();

    Services services_;
    std::function<void(foundation::Size)> onPreferredSize_;
    std::function<void()> onDismiss_;
    std::function<void()> onChange_;
    WelcomeStep step_ = WelcomeStep::welcome;
    WelcomePermissionStepView permissionStep_;
    EngineChoiceStep engineStep_;
    std::optional<foundation::Size> reportedSize_;
    ViewRefreshScheduler refresh_;
};

}  // namespace quillora
