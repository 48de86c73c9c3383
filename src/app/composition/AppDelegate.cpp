#include "app/composition/AppDelegate.h"

#include <unistd.h>

#include "app/AppUpdateManager.h"
#include "app/PermissionManager.h"
#include "app/composition/QuilloraAppEnvironment.h"
#include "app/composition/SettingsCoordinator.h"
#include "app/composition/WelcomeCoordinator.h"
#include "coordination/SuggestionCoordinator.h"
#include "core/SecureCredentialStore.h"
#include "core/SuggestionSettingsModel.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "focus/FocusTrackingModel.h"
#include "foundation/MainExecutor.h"
#include "foundation/ProcessInfo.h"
#include "input/InputMonitor.h"
#include "input/SuggestionAcceptanceController.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "overlay/ActivationIndicatorController.h"
#include "overlay/FocusDebugOverlayController.h"
#include "platform/ApplicationObject.h"

namespace quillora {

namespace {

// How long termination waits for the local runtime to unload.
constexpr double runtimeShutdownTimeoutSeconds = 10;

}  // namespace

bool activationIndicatorApplies(const std::optional<FocusSnapshot>& snapshot, const SuggestionSettingsModel& settings,
                                const std::function<MenuBarStatusKind()>& statusKind)
{
    return snapshot && settings.isGloballyEnabled.value() &&
           !settings.isAutocompleteDisabled(snapshot->bundleIdentifier) && statusKind() == MenuBarStatusKind::ready &&
           snapshot->capability.isSupported() && snapshot->context.has_value();
}

AppDelegate::AppDelegate(Services services, std::shared_ptr<const SecureCredentialStore> credentialStore,
                         std::shared_ptr<QuilloraAppEnvironment> environment, Launch launch)
    : environment_(std::move(environment)), credentialStore_(std::move(credentialStore)),
      services_(std::move(services)), launch_(std::move(launch))
{
}

AppDelegate::~AppDelegate() = default;

std::shared_ptr<AppDelegate> AppDelegate::create(std::shared_ptr<QuilloraAppEnvironment> environment, Launch launch)
{
    // The credential store lives inside the environment: held through it.
    std::shared_ptr<const SecureCredentialStore> credentialStore(environment, &environment->credentialStore());
    Services services = environment->services();
    std::shared_ptr<AppDelegate> delegate(
        new AppDelegate(std::move(services), std::move(credentialStore), std::move(environment), std::move(launch)));
    delegate->connect();
    return delegate;
}

std::shared_ptr<AppDelegate> AppDelegate::create(Services services,
                                                 std::shared_ptr<const SecureCredentialStore> credentialStore,
                                                 Launch launch)
{
    std::shared_ptr<AppDelegate> delegate(
        new AppDelegate(std::move(services), std::move(credentialStore), nullptr, std::move(launch)));
    delegate->connect();
    return delegate;
}

void AppDelegate::connect()
{
    const std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    const Services& s = services_;

    s.runtimeModel->setOnWillReloadModel([coordinator = std::weak_ptr<SuggestionCoordinator>(s.suggestionCoordinator)] {
        if (const auto strong = coordinator.lock()) {
            strong->handleRuntimeModelReload();
        }
    });

    s.modelDownloadManager->onModelDirectoryChanged = [weakSelf] {
        if (const auto self = weakSelf.lock()) {
            self->handleModelDirectoryChange();
        }
    };

    // Every value, granted or not: the input monitor reconciles its tap with the grant.
    cancellables_.insert(s.permissionManager->publishedInputMonitoringGranted().publisherAfterStore().sink(
        [monitor = std::weak_ptr<InputMonitor>(s.inputMonitor)](bool) {
            if (const auto strong = monitor.lock()) {
                strong->start();
            }
        }));

    cancellables_.insert(s.suggestionSettings->selectedEngine.publisherAfterStore().dropFirst().removeDuplicates().sink(
        [weakSelf](SuggestionEngineKind) {
            if (const auto self = weakSelf.lock()) {
                self->handleSelectedEngineChange();
            }
        }));

    cancellables_.insert(s.runtimeModel->publishedAvailableModels().publisherAfterStore().removeDuplicates().sink(
        [weakSelf](const std::vector<RuntimeModelOption>&) {
            if (const auto self = weakSelf.lock()) {
                self->handleAvailableModelsChange();
            }
        }));

    cancellables_.insert(s.runtimeModel->publishedState().publisherAfterStore().removeDuplicates().sink(
        [weakSelf](const RuntimeBootstrapState&) {
            if (const auto self = weakSelf.lock()) {
                self->refreshActivationIndicatorForCurrentSnapshot();
            }
        }));

    cancellables_.insert(s.foundationModelAvailabilityService->state.publisherAfterStore().removeDuplicates().sink(
        [weakSelf](const FoundationModelAvailabilityState&) {
            if (const auto self = weakSelf.lock()) {
                self->refreshActivationIndicatorForCurrentSnapshot();
            }
        }));

    cancellables_.insert(s.focusModel->snapshotPublisher().sink([weakSelf](const FocusSnapshot& snapshot) {
        if (const auto self = weakSelf.lock()) {
            self->handleFocusSnapshot(snapshot);
        }
    }));

    if (s.focusDebugOverlayController) {
        cancellables_.insert(s.focusModel->latestPollEvent.publisherAfterStore().sink(
            [overlay = std::weak_ptr<FocusDebugOverlayController>(s.focusDebugOverlayController)](
                const std::optional<FocusPollingEvent>& event) {
                const auto strong = overlay.lock();
                if (strong && event) {
                    strong->recordPollEvent(*event);
                }
            }));
    }

    // Made with or without the overlay; without it, it does nothing.
    cancellables_.insert(
        foundation::combineLatest(s.suggestionCoordinator->visualContextStatus.publisherAfterStore(),
                                  s.suggestionCoordinator->latestVisualContextText.publisherAfterStore())
            .sink([weakSelf](const std::tuple<VisualContextStatus, std::optional<std::string>>& latest) {
                const auto self = weakSelf.lock();
                if (self && self->services_.focusDebugOverlayController) {
                    self->services_.focusDebugOverlayController->recordVisualContextStatus(std::get<0>(latest),
                                                                                           std::get<1>(latest));
                }
            }));
}

void AppDelegate::handleModelDirectoryChange()
{
    services_.runtimeModel->runtimeManager()->refreshAvailableModels();
    if (usesLocalModel(services_.suggestionSettings->selectedEngine.value())) {
        services_.runtimeModel->startIfNeeded();
    }
    services_.runtimeModel->reloadSelectedModel();
}

void AppDelegate::handleSelectedEngineChange()
{
    if (usesLocalModel(services_.suggestionSettings->selectedEngine.value())) {
        services_.runtimeModel->startIfNeeded();
    }
    refreshActivationIndicatorForCurrentSnapshot();
}

void AppDelegate::handleAvailableModelsChange()
{
    refreshActivationIndicatorForCurrentSnapshot();
    services_.suggestionCoordinator->refreshAvailability();
    services_.suggestionCoordinator->handleAvailableModelsChange();
}

void AppDelegate::handleFocusSnapshot(const FocusSnapshot& snapshot)
{
    refreshActivationIndicator(snapshot);
    if (services_.focusDebugOverlayController) {
        services_.focusDebugOverlayController->showFocus(snapshot);
    }
}

void AppDelegate::refreshActivationIndicatorForCurrentSnapshot()
{
    refreshActivationIndicator(services_.focusModel->snapshot());
}

void AppDelegate::refreshActivationIndicator(const std::optional<FocusSnapshot>& snapshot)
{
    const SuggestionSettingsModel& settings = *services_.suggestionSettings;
    if (!activationIndicatorApplies(snapshot, settings, [this] { return statusSummary().kind; })) {
        hideActivationIndicator();
        return;
    }
    services_.activationIndicatorController->show(settings.showIndicator.value(), snapshot->context->inputFrameRect,
                                                  snapshot->context->caretRect);
}

void AppDelegate::hideActivationIndicator() { services_.activationIndicatorController->hide(); }

MenuBarStatusSources AppDelegate::statusSources() const
{
    return MenuBarStatusSources::of(*services_.suggestionSettings, *services_.permissionManager,
                                    *services_.runtimeModel, *services_.foundationModelAvailabilityService,
                                    *credentialStore_);
}

MenuBarContentServices AppDelegate::contentServices(std::function<void()> onOpenSettings) const
{
    return {{services_.permissionManager, services_.runtimeModel, services_.modelDownloadManager, services_.focusModel,
             services_.permissionGuidanceController, services_.suggestionSettings,
             services_.foundationModelAvailabilityService, services_.suggestionCoordinator, services_.appUpdateManager,
             *credentialStore_, services_.keyringAccess},
            std::move(onOpenSettings)};
}

MenuBarStatus AppDelegate::statusSummary() const { return menuBarStatusMessage(statusSources()); }

bool AppDelegate::hasSavedCloudKeyForSelectedEngine() const
{
    return quillora::hasSavedCloudKeyForSelectedEngine(*services_.suggestionSettings, *credentialStore_);
}

platform::ApplicationObject& AppDelegate::application() const
{
    return launch_.application != nullptr ? *launch_.application : platform::ApplicationObject::shared();
}

void AppDelegate::applicationDidFinishLaunching()
{
    foundation::assertMainThread();
    if (foundation::ProcessInfo::current().isRunningTests()) {
        return;
    }
    const Services& s = services_;
    QuilloraSingleInstanceGuard::enforce(launch_.bundle.bundleIdentifier, static_cast<std::int32_t>(::getpid()), false,
                                         launch_.guard);

    const bool onboardingCompleted = s.welcomeCoordinator->isOnboardingCompleted();
    application().setActivationPolicy(onboardingCompleted ? platform::ActivationPolicy::accessory
                                                          : platform::ActivationPolicy::regular);

    if (usesLocalModel(s.suggestionSettings->selectedEngine.value())) {
        s.runtimeModel->startIfNeeded();
    }

    // Starts the tracker the first time, polls once when it already runs.
    s.focusModel->start();

    const std::shared_ptr<SuggestionAcceptanceController>& acceptance = s.suggestionCoordinator->acceptanceController();
    acceptance->suggestionCoordinator = s.suggestionCoordinator;
    s.suggestionCoordinator->syncAcceptanceKeys();
    if (s.permissionManager->inputMonitoringGranted()) {
        acceptance->start();
    }

    s.suggestionCoordinator->refreshAvailability();
    s.inputMonitor->start();
    s.appUpdateManager->start();

    if (onboardingCompleted) {
        application().setActivationPolicy(platform::ActivationPolicy::accessory);
    } else {
        s.welcomeCoordinator->showWelcome();
    }

    if (onboardingCompleted && !s.permissionManager->areRequiredPermissionsGranted() &&
        s.welcomeCoordinator->permissionReminderWindow() == nullptr) {
        s.welcomeCoordinator->showPermissionReminder();
    }
}

void AppDelegate::applicationWillTerminate()
{
    foundation::assertMainThread();
    const Services& s = services_;
    hideActivationIndicator();
    if (s.focusDebugOverlayController) {
        s.focusDebugOverlayController->hideAll();
    }
    s.suggestionCoordinator->stop();
    s.inputMonitor->stop();
    s.focusModel->stop();
    s.runtimeModel->cancelRuntimeTask();
    s.runtimeModel->runtimeManager()->shutdownAndWait(runtimeShutdownTimeoutSeconds);
}

}  // namespace quillora
