#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppUpdateManager.h"
#include "app/LaunchAtLoginService.h"
#include "app/PermissionManager.h"
#include "app/PowerConditionMonitor.h"
#include "app/composition/SettingsCoordinator.h"
#include "app/composition/WelcomeCoordinator.h"
#include "context/ClipboardContextProvider.h"
#include "context/ClipboardRelevanceFilter.h"
#include "context/ScreenTextExtractor.h"
#include "context/ScreenshotContextGenerator.h"
#include "context/VisualContextConfiguration.h"
#include "context/VisualContextCoordinator.h"
#include "context/WindowScreenshotService.h"
#include "coordination/SuggestionCoordinator.h"
#include "core/SuggestionConfiguration.h"
#include "core/SuggestionSettingsModel.h"
#include "engines/CloudCredentialAvailabilityCache.h"
#include "engines/CloudSuggestionEngine.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "engines/SuggestionEngineRouter.h"
#include "focus/FocusTracker.h"
#include "focus/FocusTrackingModel.h"
#include "foundation/MainExecutor.h"
#include "foundation/Polymorphic.h"
#include "foundation/ProcessInfo.h"
#include "input/AcceptKeyHoldPolicy.h"
#include "input/InputMonitor.h"
#include "input/InputSuppressionController.h"
#include "input/KeyboardInputSourceMonitor.h"
#include "input/SuggestionInserter.h"
#include "local_models/LlamaRuntimeConfiguration.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/LlamaSuggestionEngine.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "menubar/guidance/PermissionGuidanceController.h"
#include "overlay/ActivationIndicatorController.h"
#include "overlay/FocusDebugOverlayController.h"
#include "overlay/OverlayController.h"
#include "personalization/CompletionStatisticsStore.h"
#include "personalization/EncryptedWritingHistoryStore.h"
#include "personalization/LocalPersonalizationStore.h"
#include "personalization/WritingHistoryRecorder.h"
#include "platform/ApplicationBundle.h"
#include "settings/SettingsView.h"

namespace quillora {

// Builds each long-lived service of the application environment, one operation per service,
// from exactly what the environment hands it. The defaults make the real services; a test
// derives from it to see the order of the operations and what each is given, or to replace one.
class QuilloraAppServiceFactory : public foundation::Polymorphic {
public:
    virtual bool testHarnessFlag(const foundation::ProcessInfo& process);
    virtual SuggestionConfiguration suggestionConfiguration();
    virtual std::shared_ptr<PermissionManager> makePermissionManager(PermissionManager::Checks checks,
                                                                     platform::UserDefaults& standardDefaults);
    virtual std::shared_ptr<PermissionGuidanceController> makePermissionGuidanceController(
        std::shared_ptr<PermissionManager> permissionManager, PermissionGuidanceController::Services services);
    virtual std::shared_ptr<LlamaRuntimeManager> makeRuntimeManager(LlamaRuntimeConfiguration configuration,
                                                                    BundledRuntimeLocator locator,
                                                                    platform::MemoryPressureSource& memoryPressure);
    virtual std::shared_ptr<RuntimeBootstrapModel> makeRuntimeModel(std::shared_ptr<LlamaRuntimeManager> runtimeManager,
                                                                    platform::UserDefaults& standardDefaults,
                                                                    std::shared_ptr<platform::ModalAlerts> alerts);
    virtual std::shared_ptr<ModelDownloadManager> makeModelDownloadManager(platform::URLSessionMaker sessionMaker);
    virtual std::shared_ptr<SuggestionSettingsModel> makeSuggestionSettings(
        platform::UserDefaults& standardDefaults, const SuggestionConfiguration& configuration);
    virtual std::shared_ptr<CompletionStatisticsStore> makeCompletionStatisticsStore(
        platform::UserDefaults& standardDefaults);
    virtual std::shared_ptr<EncryptedWritingHistoryStore> makeWritingHistoryStore(
        platform::UserDefaults& standardDefaults, SealingKeyProvider keyProvider, std::filesystem::path folder);
    virtual std::shared_ptr<PowerConditionMonitor> makePowerConditionMonitor(
        platform::PowerState& powerState, std::shared_ptr<SuggestionSettingsModel> settings,
        platform::UserDefaults& standardDefaults, std::shared_ptr<platform::ModalAlerts> alerts);
    // `suiteName` names the domain: none for the standard one.
    virtual std::shared_ptr<LocalPersonalizationStore> makePersonalizationStore(
        platform::UserDefaults& domain, std::optional<std::string> suiteName,
        LocalPersonalizationStore::EncryptionKeyProvider keyProvider);
    virtual std::shared_ptr<FoundationModelAvailabilityService> makeFoundationModelAvailabilityService();
    virtual std::shared_ptr<InputSuppressionController> makeInputSuppressionController();
    virtual std::shared_ptr<InputMonitor> makeInputMonitor(platform::EventTaps& eventTaps,
                                                           InputMonitor::PermissionProvider permissionProvider,
                                                           std::shared_ptr<InputSuppressionController> suppression);
    virtual std::shared_ptr<FocusTrackingModel> makeFocusModel(FocusTracker::Desktop desktop,
                                                               const platform::UserDefaults& standardDefaults,
                                                               bool debug);
    virtual std::shared_ptr<AppUpdateManager> makeAppUpdateManager(AppUpdateManager::Services services);
    virtual std::shared_ptr<LaunchAtLoginService> makeLaunchAtLoginService(platform::LoginItems& loginItems,
                                                                           std::optional<std::string> bundlePath);
    virtual std::shared_ptr<WelcomeCoordinator> makeWelcomeCoordinator(WelcomeView::Services services,
                                                                       WelcomeCoordinator::Environment environment);
    virtual std::shared_ptr<KeyboardInputSourceMonitor> makeKeyboardInputSourceMonitor(
        platform::KeyboardInputSources& inputSources);
    virtual std::shared_ptr<SuggestionInserter> makeSuggestionInserter(
        platform::Accessibility& accessibility, platform::SyntheticEvents& syntheticEvents,
        platform::Pasteboard& pasteboard, std::shared_ptr<InputSuppressionController> suppression,
        std::shared_ptr<KeyboardInputSourceMonitor> imeMonitor);
    virtual std::shared_ptr<OverlayController> makeOverlayController(std::shared_ptr<SuggestionSettingsModel> settings,
                                                                     platform::ClickThroughPanels& panels,
                                                                     platform::Screens& screens,
                                                                     platform::TextMeasurer& textMeasurer);
    virtual std::shared_ptr<ActivationIndicatorController> makeActivationIndicatorController(
        platform::ClickThroughPanels& panels, platform::Screens& screens);
    virtual std::shared_ptr<ClipboardContextProvider> makeClipboardContextProvider(
        platform::Pasteboard& pasteboard, ClipboardContextProvider::ImageTextRecognizer recognizer);
    virtual std::shared_ptr<ClipboardRelevanceFilter> makeClipboardRelevanceFilter();
    virtual std::shared_ptr<ScreenshotContextGenerator> makeScreenshotContextGenerator(
        std::shared_ptr<WindowScreenshotService> screenshotService, ScreenTextExtractor extractor,
        VisualContextConfiguration configuration);
    virtual std::shared_ptr<VisualContextCoordinator> makeVisualContextCoordinator(
        std::shared_ptr<ScreenshotContextGenerator> generator, std::function<bool()> screenRecordingPermissionProvider);
    // The on-device engine: over the system's model when the platform has one, else one that
    // fails every request with the availability service's present message.
    virtual std::shared_ptr<SuggestionGenerating> makeOnDeviceEngine(
        std::shared_ptr<FoundationModelAvailabilityService> availability);
    virtual std::shared_ptr<LlamaSuggestionEngine> makeLlamaSuggestionEngine(
        std::shared_ptr<LlamaRuntimeManager> runtimeManager);
    virtual std::shared_ptr<CloudSuggestionEngine> makeCloudSuggestionEngine(
        CloudSuggestionProvider provider, CloudSuggestionEngine::KeyLoader keyLoader,
        CloudSuggestionEngine::ModelIDLoader modelIDLoader, CloudSuggestionEngine::RequestSender requestSender);
    virtual std::shared_ptr<SuggestionEngineRouter> makeEngineRouter(
        std::shared_ptr<SuggestionSettingsModel> settings, SuggestionEngineRouter::Engines engines,
        SuggestionEngineRouter::CredentialAvailabilityProvider credentialAvailability,
        CloudCredentialAvailabilityCache cache);
    virtual std::shared_ptr<WritingHistoryRecorder> makeWritingHistoryRecorder(
        std::shared_ptr<FocusTrackingModel> focusModel, WritingHistoryStoring& store,
        WritingHistoryRecorder::TrainingPredicate trainingAllowed, size_t minimumCharacters, double idleCommitInterval);
    virtual std::shared_ptr<SuggestionCoordinator> makeSuggestionCoordinator(
        SuggestionCoordinator::Services services, SuggestionCoordinator::Environment environment);
    virtual std::shared_ptr<SettingsCoordinator> makeSettingsCoordinator(SettingsView::Services services,
                                                                         SettingsCoordinator::Environment environment);
    virtual std::shared_ptr<FocusDebugOverlayController> makeFocusDebugOverlayController(
        platform::ClickThroughPanels& panels, platform::Screens& screens);
    virtual std::shared_ptr<AcceptKeyHoldPolicy> makeAcceptKeyHoldPolicy(platform::EventTaps& eventTaps,
                                                                         SuggestionSettingsModel& settings,
                                                                         foundation::MainExecutor& executor);
};

}  // namespace quillora
