#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/composition/AppPlatformServices.h"
#include "app/composition/QuilloraAppServiceFactory.h"
#include "core/KeyringAccess.h"
#include "core/SecureCredentialStore.h"
#include "foundation/MainExecutor.h"
#include "foundation/ProcessInfo.h"
#include "foundation/Subscription.h"
#include "platform/ApplicationBundle.h"

namespace quillora {

// The composition root of the application: builds every long-lived service once, in one fixed
// order, handing each the services and values built before it, connects them and keeps them
// for the life of the process. No service looks another up; what one uses reaches it here.
//
// Every closure handed to a service and every settings subscription holds its target weakly
// and does nothing once the target is gone, except the three permission readers, which hold
// the permission manager. Starting the services at launch is the application delegate's work.
//
// Main thread only; its last release is carried over to the main executor.
class QuilloraAppEnvironment final : public std::enable_shared_from_this<QuilloraAppEnvironment> {
public:
    // What the environment takes from the running process. running() gives the process's own
    // values; a test replaces any of them.
    struct Inputs {
        foundation::ProcessInfo processInfo;
        int64_t processIdentifier;
        platform::ApplicationBundle bundle;
        foundation::MainExecutor& executor;
        // The user's data folder ($XDG_DATA_HOME): the writing history and the prediction log
        // lie in its "Quillora" folder.
        std::filesystem::path dataFolder;
        AppPlatformServices platform;

        static Inputs running(AppPlatformServices platform);
    };

    // The long-lived services the application delegate takes from the environment.
    struct Services {
        std::shared_ptr<PermissionManager> permissionManager;
        std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
        std::shared_ptr<ModelDownloadManager> modelDownloadManager;
        std::shared_ptr<FocusTrackingModel> focusModel;
        std::shared_ptr<InputMonitor> inputMonitor;
        std::shared_ptr<AppUpdateManager> appUpdateManager;
        std::shared_ptr<LaunchAtLoginService> launchAtLoginService;
        std::shared_ptr<PermissionGuidanceController> permissionGuidanceController;
        std::shared_ptr<SuggestionSettingsModel> suggestionSettings;
        std::shared_ptr<PowerConditionMonitor> powerConditionMonitor;
        std::shared_ptr<LocalPersonalizationStore> personalizationStore;
        std::shared_ptr<FoundationModelAvailabilityService> foundationModelAvailabilityService;
        std::shared_ptr<ClipboardContextProvider> clipboardContextProvider;
        std::shared_ptr<SuggestionCoordinator> suggestionCoordinator;
        std::shared_ptr<WelcomeCoordinator> welcomeCoordinator;
        std::shared_ptr<SettingsCoordinator> settingsCoordinator;
        std::shared_ptr<ActivationIndicatorController> activationIndicatorController;
        // Only with "-quillora-debug".
        std::shared_ptr<FocusDebugOverlayController> focusDebugOverlayController;
        // Also held by the services that use them; kept here for the delegate and the views.
        std::shared_ptr<CompletionStatisticsStore> completionStatisticsStore;
        std::shared_ptr<EncryptedWritingHistoryStore> writingHistoryStore;
        // Whether the keys read while the user types can be had, and the user's action that
        // unlocks the keyring; the menu and Settings show it.
        std::shared_ptr<KeyringAccess> keyringAccess;
    };

    // The suite of the personalization store under the test harness.
    static constexpr std::string_view testSuitePrefix = "QuilloraAppEnvironmentTests-";
    static constexpr std::string_view debugArgument = "-quillora-debug";

    // Builds, connects and subscribes everything; cannot fail.
    static std::shared_ptr<QuilloraAppEnvironment> create(Inputs inputs,
                                                          std::shared_ptr<QuilloraAppServiceFactory> factory = nullptr);
    ~QuilloraAppEnvironment();
    QuilloraAppEnvironment(const QuilloraAppEnvironment&) = delete;
    QuilloraAppEnvironment& operator=(const QuilloraAppEnvironment&) = delete;

    const Services& services() const { return services_; }
    bool isRunningTests() const { return isRunningTests_; }
    // Holds the accept keys while ghost text shows; started once the coordinator exists.
    const std::shared_ptr<AcceptKeyHoldPolicy>& acceptKeyHoldPolicy() const { return acceptKeyHoldPolicy_; }
    const std::shared_ptr<WritingHistoryRecorder>& writingHistoryRecorder() const { return writingHistoryRecorder_; }
    const std::shared_ptr<SuggestionEngineRouter>& engineRouter() const { return engineRouter_; }
    const std::shared_ptr<LlamaRuntimeManager>& runtimeManager() const { return runtimeManager_; }
    // The store of the hosted providers' keys, for the saved-key checks of the status.
    const SecureCredentialStore& credentialStore() const { return *credentials_; }

    // The focus poll interval in milliseconds for the setting and the two power switches: at
    // least 180 in ultra-light mode, else at least 120 in Low Power Mode.
    static int64_t effectiveFocusPollInterval(int64_t milliseconds, bool lowPower, bool ultraLight);

private:
    QuilloraAppEnvironment(Inputs inputs, std::shared_ptr<QuilloraAppServiceFactory> factory);

    void build();
    std::shared_ptr<LocalPersonalizationStore> makePersonalizationStore(bool isRunningTests);
    // Makes the settings view with the platform objects its tabs use.
    SettingsCoordinator::ViewFactory settingsViewFactory() const;
    void connectCoordinator();
    void subscribeToSettings();
    void applyFocusPollInterval(int64_t milliseconds);
    void applyFirstShortcutHalf(uint16_t wordKeyCode, ModifierFlags wordModifiers, uint16_t phraseKeyCode);
    void applySecondShortcutHalf(ModifierFlags phraseModifiers, uint16_t fullKeyCode, ModifierFlags fullModifiers);

    Inputs inputs_;
    std::shared_ptr<QuilloraAppServiceFactory> factory_;
    bool isRunningTests_ = false;
    // Declared before the services, which use them until they are gone. The closures over the
    // credential store share it, so that a service kept beyond the environment still finds it.
    std::shared_ptr<SecureCredentialStore> credentials_;
    // The personalization store's own domain under the test harness.
    std::unique_ptr<platform::UserDefaults> personalizationSuite_;
    Services services_;
    std::shared_ptr<LlamaRuntimeManager> runtimeManager_;
    std::shared_ptr<SuggestionEngineRouter> engineRouter_;
    std::shared_ptr<WritingHistoryRecorder> writingHistoryRecorder_;
    std::shared_ptr<AcceptKeyHoldPolicy> acceptKeyHoldPolicy_;
    std::vector<foundation::Subscription> cancellables_;
};

}  // namespace quillora
