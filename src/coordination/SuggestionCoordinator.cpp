// Construction, wiring and release of the suggestion coordinator.

#include "coordination/SuggestionCoordinator.h"

#include <stdexcept>
#include <utility>

#include "app/diagnostics/PredictionDiagnosticWriter.h"
#include "context/WindowScreenshotService.h"
#include "foundation/ProcessInfo.h"
#include "overlay/OverlayPlacementCalibrator.h"
#include "overlay/PlacementCalibrationStore.h"

namespace quillora {

namespace {

void require(const void* service, const char* name)
{
    if (service == nullptr) {
        throw std::invalid_argument(std::string("SuggestionCoordinator needs a ") + name + ".");
    }
}

SuggestionOverlayPresenter makeOverlayPresenter(std::shared_ptr<SuggestionOverlayControlling> overlayController,
                                                std::shared_ptr<SuggestionPermissionProviding> permissionManager,
                                                std::shared_ptr<WindowScreenshotService> windowScreenshotService,
                                                platform::UserDefaults& standardUserDefaults,
                                                platform::TextMeasurer& textMeasurer)
{
    // The calibrator asks for the grant at each use and holds the permission provider, not
    // the coordinator.
    auto calibrator = std::make_shared<OverlayPlacementCalibrator>(
        std::move(windowScreenshotService),
        [permissionManager = std::move(permissionManager)] { return permissionManager->screenRecordingGranted(); },
        PlacementCalibrationStore::load(standardUserDefaults), textMeasurer, standardUserDefaults);
    OverlayPlacementResolver resolver{
        .calibrationOffsetProvider = SuggestionOverlayPresenter::calibrationOffsetProvider(calibrator),
        .calibrationSizeFactorProvider = SuggestionOverlayPresenter::calibrationSizeFactorProvider(calibrator),
    };
    return SuggestionOverlayPresenter{
        .overlayController = std::move(overlayController),
        .placementResolver = std::move(resolver),
        .calibrator = std::move(calibrator),
    };
}

}  // namespace

std::shared_ptr<SuggestionCoordinator> SuggestionCoordinator::create(Services services, Environment environment)
{
    require(services.permissionManager.get(), "permission provider");
    require(services.focusModel.get(), "focus provider");
    require(services.inputMonitor.get(), "input monitor");
    require(services.overlayController.get(), "overlay controller");
    require(services.suggestionInserter.get(), "suggestion inserter");
    require(services.suggestionEngine.get(), "suggestion engine");
    require(services.suggestionSettings.get(), "settings provider");
    require(services.clipboardContextProvider.get(), "clipboard context provider");
    require(services.clipboardRelevanceFilter.get(), "clipboard relevance filter");
    require(services.personalizationProvider.get(), "personalization provider");
    require(services.visualContextCoordinator.get(), "visual context coordinator");
    require(services.windowScreenshotService.get(), "window screenshot service");

    foundation::MainExecutor& executor = environment.executor;
    std::shared_ptr<SuggestionCoordinator> coordinator(
        new SuggestionCoordinator(std::move(services), std::move(environment)),
        [&executor](SuggestionCoordinator* released) {
            if (executor.isMainThread()) {
                delete released;
                return;
            }
            // Main-thread state must not be torn down elsewhere: carry the release over.
            executor.post([owned = std::unique_ptr<SuggestionCoordinator>(released)] {});
        });
    coordinator->installObservers();
    return coordinator;
}

SuggestionCoordinator::SuggestionCoordinator(Services services, Environment environment)
    : executor_(environment.executor), textMeasurer_(environment.textMeasurer), eventTaps_(environment.eventTaps),
      permissionManager_(std::move(services.permissionManager)), focusModel_(std::move(services.focusModel)),
      inputMonitor_(std::move(services.inputMonitor)), overlayController_(std::move(services.overlayController)),
      suggestionInserter_(std::move(services.suggestionInserter)),
      suggestionEngine_(std::move(services.suggestionEngine)),
      suggestionSettings_(std::move(services.suggestionSettings)),
      runtimeModelAvailabilityProvider_(std::move(services.runtimeModelAvailabilityProvider)),
      clipboardContextProvider_(std::move(services.clipboardContextProvider)),
      clipboardRelevanceFilter_(std::move(services.clipboardRelevanceFilter)),
      personalizationProvider_(std::move(services.personalizationProvider)),
      completionStatisticsRecorder_(std::move(services.completionStatisticsRecorder)),
      writingHistoryProvider_(std::move(services.writingHistoryProvider)),
      visualContextCoordinator_(std::move(services.visualContextCoordinator)),
      overlayPresenter_(makeOverlayPresenter(overlayController_, permissionManager_,
                                             std::move(services.windowScreenshotService),
                                             environment.standardUserDefaults, environment.textMeasurer)),
      logger_(std::move(environment.debugOutput)),
      acceptanceController_(SuggestionAcceptanceController::create(environment.eventTaps))
{
    foundation::assertMainThread();
    settleScheduler = std::move(environment.settleScheduler);
    if (!settleScheduler) {
        settleScheduler = [&executor = executor_](double delay, foundation::Job action) {
            executor.runAfter(delay, std::move(action));
        };
    }
    localRuntimeReleaseRequester = std::move(environment.localRuntimeReleaseRequester);
    settingsSnapshot = suggestionSettings_->snapshot();

    if (foundation::ProcessInfo::current().hasArgument("-quillora-debug")) {
        predictionDiagnosticWriter_ = environment.makePredictionDiagnosticWriter
                                          ? environment.makePredictionDiagnosticWriter(environment.dataFolder)
                                          : std::make_shared<PredictionDiagnosticWriter>(environment.dataFolder);
    }

    visualContextStatus.set(visualContextCoordinator_->status());
    latestVisualContextText.set(visualContextCoordinator_->latestExcerpt());
    const OverlayState current = overlayController_->state();
    overlayState.set(current);
    latestOverlayMessage.set(current.debugDescription());
}

SuggestionCoordinator::~SuggestionCoordinator() { foundation::assertMainThread(); }

void SuggestionCoordinator::installObservers()
{
    const std::weak_ptr<SuggestionCoordinator> weak = weak_from_this();

    cancellables_.insert(focusModel_->snapshotPublisher().sink([weak](const FocusSnapshot& snapshot) {
        if (auto self = weak.lock()) {
            self->handleFocusSnapshotChange(snapshot);
        }
    }));
    const auto permissionChanged = [weak](bool /*granted*/) {
        if (auto self = weak.lock()) {
            self->handlePermissionChange();
        }
    };
    cancellables_.insert(permissionManager_->inputMonitoringGrantedPublisher().sink(permissionChanged));
    cancellables_.insert(permissionManager_->screenRecordingGrantedPublisher().sink(permissionChanged));

    inputMonitor_->shouldProcessEvent = [weak] {
        const auto self = weak.lock();
        return self && self->shouldProcessEvent();
    };
    inputMonitor_->onEvent = [weak](const CapturedInputEvent& event) {
        const auto self = weak.lock();
        return self && self->handleInputEvent(event);
    };
    inputMonitor_->onSuppressedSyntheticInput = [weak] {
        if (auto self = weak.lock()) {
            self->handleSuppressedSyntheticInput();
        }
    };
    overlayController_->onStateChange = [weak](const OverlayState& changed) {
        if (auto self = weak.lock()) {
            self->overlayState.set(changed);
        }
    };
    visualContextCoordinator_->onStateChange = [weak](const VisualContextStatus& status,
                                                      const std::optional<std::string>& excerpt) {
        if (auto self = weak.lock()) {
            self->visualContextStatus.set(status);
        }
        if (auto self = weak.lock()) {
            self->latestVisualContextText.set(excerpt);
        }
    };
    visualContextCoordinator_->onInjectedContextReady = [weak](const FocusedInputIdentity& identity) {
        if (auto self = weak.lock()) {
            self->handleInjectedContextReady(identity);
        }
    };

    cancellables_.insert(
        suggestionSettings_->snapshotPublisher().dropFirst().sink([weak](const SuggestionSettingsSnapshot& snapshot) {
            if (auto self = weak.lock()) {
                self->handleSettingsChange(snapshot);
            }
        }));
    cancellables_.insert(personalizationProvider_->changesPublisher().dropFirst().sink([weak](const std::monostate&) {
        if (auto self = weak.lock()) {
            self->scheduleGeneration(0);
        }
    }));

    acceptanceController_->suggestionCoordinator = weak;
}

void SuggestionCoordinator::hideOverlay(const std::string& reason)
{
    if (overlayState.value().isVisible() && SuggestionDebugLogger::isDebugOutputEnabled()) {
        logger_.log("[Overlay] " + reason);
    }
    overlayController_->hide(reason);
    latestOverlayMessage.set(reason);
}

void SuggestionCoordinator::invalidateWork() { workController->invalidateWork(); }

}  // namespace quillora
