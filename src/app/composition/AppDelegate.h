#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/QuilloraSingleInstanceGuard.h"
#include "app/composition/QuilloraAppEnvironment.h"
#include "app/composition/QuilloraScene.h"
#include "core/FocusSnapshot.h"
#include "foundation/Subscription.h"
#include "menubar/MenuBarStatus.h"
#include "platform/ApplicationBundle.h"

namespace quillora {

class ActivationIndicatorController;
class AppUpdateManager;
class FocusDebugOverlayController;
class FocusTrackingModel;
class FoundationModelAvailabilityService;
class InputMonitor;
class LaunchAtLoginService;
class LocalPersonalizationStore;
class ModelDownloadManager;
class PermissionGuidanceController;
class PermissionManager;
class RuntimeBootstrapModel;
class SecureCredentialStore;
class SettingsCoordinator;
class SuggestionCoordinator;
class SuggestionSettingsModel;
class WelcomeCoordinator;

namespace platform {
class ApplicationObject;
}

// Whether the field-edge activation indicator shows for `snapshot`: a snapshot, autocomplete on
// globally and for its application, a ready status, a supported field and a focused input,
// tested in that order. `statusKind` is asked only when the earlier conditions hold.
bool activationIndicatorApplies(const std::optional<FocusSnapshot>& snapshot, const SuggestionSettingsModel& settings,
                                const std::function<MenuBarStatusKind()>& statusKind);

// The application delegate: holds the top-level services of the application environment,
// connects their changes to each other, starts them when launching finishes and stops them at
// termination, and decides when the activation indicator shows.
//
// Main thread only. Create it with create(): its handlers hold it weakly.
class AppDelegate final : public std::enable_shared_from_this<AppDelegate> {
public:
    // The environment's top-level services; the debug overlay exists only with
    // "-quillora-debug".
    using Services = QuilloraAppEnvironment::Services;

    // What launching works with besides the services.
    struct Launch {
        // The running copies, for the single-instance guard.
        QuilloraSingleInstanceGuard::Environment guard;
        // The application object whose activation policy launching sets; the installed one
        // when not given.
        platform::ApplicationObject* application = nullptr;
        platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
    };

    // Takes the environment's services and makes the connections; the Input Monitoring,
    // runtime, availability, model-list and focus subscriptions deliver their current values
    // before it returns. The delegate keeps the environment alive (its own subscriptions, the
    // writing history recorder, the power condition monitor).
    static std::shared_ptr<AppDelegate> create(std::shared_ptr<QuilloraAppEnvironment> environment, Launch launch);
    // The same over services built elsewhere, with the store the saved-key check asks.
    static std::shared_ptr<AppDelegate> create(Services services,
                                               std::shared_ptr<const SecureCredentialStore> credentialStore,
                                               Launch launch);
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;
    ~AppDelegate();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // Shows the indicator at the snapshot's input when it applies, hides it otherwise.
    void refreshActivationIndicator(const std::optional<FocusSnapshot>& snapshot);
    MenuBarStatus statusSummary() const;
    bool hasSavedCloudKeyForSelectedEngine() const;

    // The scene's parts made from the current services, with the settings action given.
    MenuBarStatusSources statusSources() const;
    MenuBarContentServices contentServices(std::function<void()> onOpenSettings) const;

    const Services& services() const { return services_; }
    const std::shared_ptr<SettingsCoordinator>& settingsCoordinator() const { return services_.settingsCoordinator; }
    const std::shared_ptr<WelcomeCoordinator>& welcomeCoordinator() const { return services_.welcomeCoordinator; }

private:
    AppDelegate(Services services, std::shared_ptr<const SecureCredentialStore> credentialStore,
                std::shared_ptr<QuilloraAppEnvironment> environment, Launch launch);
    void connect();

    void handleModelDirectoryChange();
    void handleSelectedEngineChange();
    void handleAvailableModelsChange();
    void handleFocusSnapshot(const FocusSnapshot& snapshot);
    void refreshActivationIndicatorForCurrentSnapshot();
    void hideActivationIndicator();
    platform::ApplicationObject& application() const;

    // Declared first, so that it outlives the delegate's references to what it built: some
    // services use objects the environment alone owns (the personalization store its suite).
    std::shared_ptr<QuilloraAppEnvironment> environment_;
    std::shared_ptr<const SecureCredentialStore> credentialStore_;
    Services services_;
    Launch launch_;
    foundation::SubscriptionBag cancellables_;
};

}  // namespace quillora
