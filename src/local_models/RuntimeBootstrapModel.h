#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RuntimeBootstrapState.h"
#include "core/RuntimeModelAvailabilityProviding.h"
#include "core/RuntimeModelOption.h"
#include "foundation/Published.h"
#include "foundation/Subscription.h"
#include "foundation/Task.h"
#include "local_models/LlamaRuntimeDiagnostics.h"
#include "local_models/LlamaRuntimeManager.h"
#include "platform/ModalAlerts.h"
#include "platform/UserDefaults.h"

namespace quillora {

// The main-thread face of the local runtime: the menu bar, the settings window and the
// coordinator read its state and model list. It keeps the user's model choice in the
// user defaults, starts and switches the model, and after the manager released the model
// under memory pressure selects a lighter installed model and says so in a modal notice.
//
// Main thread only. Create it with create(): its tasks, subscriptions and callbacks hold it
// weakly, so destroying it ends whatever is pending without touching it.
class RuntimeBootstrapModel final : public RuntimeModelAvailabilityProviding,
                                    public std::enable_shared_from_this<RuntimeBootstrapModel> {
public:
    // Receives each debug line (without its line break).
    using DebugSink = std::function<void(std::string_view)>;

    static constexpr std::string_view selectedModelKey = "selectedRuntimeModelFilename";

    // Restores the stored selection (else the first installed model), hands it to the
    // manager, and follows the manager's state, diagnostics and installed models from then
    // on. The user defaults must outlive the model.
    static std::shared_ptr<RuntimeBootstrapModel> create(std::shared_ptr<LlamaRuntimeManager> runtimeManager,
                                                         platform::UserDefaults& userDefaults,
                                                         std::shared_ptr<platform::ModalAlerts> alerts,
                                                         DebugSink debugSink = nullptr);
    ~RuntimeBootstrapModel() override;
    RuntimeBootstrapModel(const RuntimeBootstrapModel&) = delete;
    RuntimeBootstrapModel& operator=(const RuntimeBootstrapModel&) = delete;

    // --- Observable properties -------------------------------------------------------------

    const foundation::Published<RuntimeBootstrapState>& publishedState() const { return state_; }
    const foundation::Published<LlamaRuntimeDiagnostics>& publishedDiagnostics() const { return diagnostics_; }
    const foundation::Published<std::vector<RuntimeModelOption>>& publishedAvailableModels() const
    {
        return availableModels_;
    }
    // None only when no model is installed.
    const foundation::Published<std::optional<std::string>>& publishedSelectedModelFilename() const
    {
        return selectedModelFilename_;
    }

    RuntimeBootstrapState state() const override { return state_.value(); }
    LlamaRuntimeDiagnostics diagnostics() const { return diagnostics_.value(); }
    std::vector<RuntimeModelOption> availableModels() const override { return availableModels_.value(); }
    std::optional<std::string> selectedModelFilename() const override { return selectedModelFilename_.value(); }
    foundation::Task<std::optional<int64_t>> tokenCount(std::string text) override;

    // The manager this model mirrors; the owner refreshes its model list through it.
    const std::shared_ptr<LlamaRuntimeManager>& runtimeManager() const { return runtimeManager_; }
    // The start-up or model switch in progress, if any.
    const std::optional<foundation::Task<void>>& runtimeTask() const { return runtimeTask_; }
    bool isPresentingDowngradeNotice() const { return isPresentingDowngradeNotice_; }
    // Called just before a model switch starts.
    void setOnWillReloadModel(std::function<void()> callback) { onWillReloadModel_ = std::move(callback); }

    // --- Operations ----------------------------------------------------------------------------

    // Starts the runtime and prepares its profile, unless a start-up or switch is under way
    // or no model is installed.
    void startIfNeeded();
    // Makes sure the selected model is loaded (its profile prepared). Never kept as the
    // runtime task, so it neither blocks nor is blocked by a start-up or switch.
    void reloadSelectedModel();
    // Switches to the installed model of that name; the task ends when the switch has ended.
    // Ignored (the task ends at once) for a name not installed, for the current model while
    // it is ready, and while a start-up or switch is under way.
    foundation::Task<void> selectModel(std::string filename);
    // Cancels the start-up or switch in progress, if any, and forgets it (at termination).
    void cancelRuntimeTask();

    // The installed model to fall back to after `releasedFilename` was released: the first
    // installed of the small, medium and large catalogue models that is not the released
    // one, else the first other installed model; none when there is no other.
    std::optional<std::string> lighterFallbackModel(const std::string& releasedFilename) const;

private:
    using WeakSelf = std::weak_ptr<RuntimeBootstrapModel>;

    RuntimeBootstrapModel(std::shared_ptr<LlamaRuntimeManager> runtimeManager, platform::UserDefaults& userDefaults,
                          std::shared_ptr<platform::ModalAlerts> alerts, DebugSink debugSink);

    void handleAvailableModelsChange(std::vector<RuntimeModelOption> models);
    void handleMemoryPressureRelease(const std::string& pressureLabel, const std::string& releasedFilename);
    void presentDowngradeNotice(const std::string& pressureLabel, const std::string& releasedFilename,
                                const std::string& chosenFilename);
    // Publishes the selection, writes or removes it in the user defaults and hands the
    // manager its resolved form.
    void applySelection(std::optional<std::string> filename);
    void debugLog(std::string_view context, const std::exception_ptr& error) const;
    bool isInstalled(const std::string& filename) const;

    // A start-up, or with `switchTo` a switch to that model; then the profile preparation.
    static foundation::Task<void> runRuntimeTask(WeakSelf weakSelf, std::shared_ptr<LlamaRuntimeManager> manager,
                                                 std::optional<std::string> switchTo);
    static foundation::Task<void> runNotice(WeakSelf weakSelf, std::shared_ptr<platform::ModalAlerts> alerts,
                                            platform::ModalAlert alert);
    static foundation::Task<void> finished();

    foundation::Published<RuntimeBootstrapState> state_;
    foundation::Published<LlamaRuntimeDiagnostics> diagnostics_;
    foundation::Published<std::vector<RuntimeModelOption>> availableModels_;
    foundation::Published<std::optional<std::string>> selectedModelFilename_;
    const std::shared_ptr<LlamaRuntimeManager> runtimeManager_;
    platform::UserDefaults& userDefaults_;
    const std::shared_ptr<platform::ModalAlerts> alerts_;
    const DebugSink debugSink_;
    foundation::SubscriptionBag cancellables_;
    std::optional<foundation::Task<void>> runtimeTask_;
    bool isPresentingDowngradeNotice_ = false;
    std::function<void()> onWillReloadModel_;
};

}  // namespace quillora
