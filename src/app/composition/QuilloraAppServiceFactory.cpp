#include "app/composition/QuilloraAppServiceFactory.h"

#include <utility>

#include "engines/FoundationModelSuggestionEngine.h"
#include "engines/UnavailableSuggestionEngine.h"
#include "platform/OnDeviceLanguageModel.h"

namespace quillora {

bool QuilloraAppServiceFactory::testHarnessFlag(const foundation::ProcessInfo& process)
{
    return process.isRunningTests();
}

SuggestionConfiguration QuilloraAppServiceFactory::suggestionConfiguration()
{
    return SuggestionConfiguration{
        .maxPredictionTokens = 7,
        .debounceMilliseconds = 15,
        .temperature = 0.1,
        .topK = 20,
        .topP = 0.7,
        .minP = 0.08,
        .repetitionPenalty = 1.05,
        .randomSeed = std::nullopt,
        .maxPrefixWords = 50,
        .maxPrefixCharacters = 1000,
        .maxSuffixCharacters = 192,
        .defaultUserName = std::nullopt,
        .defaultWordCountPreset = SuggestionWordCountPreset::sevenToTwelve,
        .focusPollIntervalMilliseconds = 80,
    };
}

std::shared_ptr<PermissionManager> QuilloraAppServiceFactory::makePermissionManager(
    PermissionManager::Checks checks, platform::UserDefaults& standardDefaults)
{
    return PermissionManager::create(checks, standardDefaults);
}

std::shared_ptr<PermissionGuidanceController> QuilloraAppServiceFactory::makePermissionGuidanceController(
    std::shared_ptr<PermissionManager> permissionManager, PermissionGuidanceController::Services services)
{
    return PermissionGuidanceController::create(std::move(permissionManager), std::move(services));
}

std::shared_ptr<LlamaRuntimeManager> QuilloraAppServiceFactory::makeRuntimeManager(
    LlamaRuntimeConfiguration configuration, BundledRuntimeLocator locator,
    platform::MemoryPressureSource& memoryPressure)
{
    return LlamaRuntimeManager::create(std::move(configuration), std::move(locator), memoryPressure);
}

std::shared_ptr<RuntimeBootstrapModel> QuilloraAppServiceFactory::makeRuntimeModel(
    std::shared_ptr<LlamaRuntimeManager> runtimeManager, platform::UserDefaults& standardDefaults,
    std::shared_ptr<platform::ModalAlerts> alerts)
{
    return RuntimeBootstrapModel::create(std::move(runtimeManager), standardDefaults, std::move(alerts));
}

std::shared_ptr<ModelDownloadManager> QuilloraAppServiceFactory::makeModelDownloadManager(
    platform::URLSessionMaker sessionMaker)
{
    return ModelDownloadManager::create(std::move(sessionMaker));
}

std::shared_ptr<SuggestionSettingsModel> QuilloraAppServiceFactory::makeSuggestionSettings(
    platform::UserDefaults& standardDefaults, const SuggestionConfiguration& configuration)
{
    return std::make_shared<SuggestionSettingsModel>(standardDefaults, configuration);
}

std::shared_ptr<CompletionStatisticsStore> QuilloraAppServiceFactory::makeCompletionStatisticsStore(
    platform::UserDefaults& standardDefaults)
{
    return std::make_shared<CompletionStatisticsStore>(standardDefaults);
}

std::shared_ptr<EncryptedWritingHistoryStore> QuilloraAppServiceFactory::makeWritingHistoryStore(
    platform::UserDefaults& standardDefaults, SealingKeyProvider keyProvider, std::filesystem::path folder)
{
    return std::make_shared<EncryptedWritingHistoryStore>(standardDefaults, std::move(keyProvider), std::move(folder));
}

std::shared_ptr<PowerConditionMonitor> QuilloraAppServiceFactory::makePowerConditionMonitor(
    platform::PowerState& powerState, std::shared_ptr<SuggestionSettingsModel> settings,
    platform::UserDefaults& standardDefaults, std::shared_ptr<platform::ModalAlerts> alerts)
{
    return PowerConditionMonitor::create(powerState, std::move(settings), standardDefaults, std::move(alerts));
}

std::shared_ptr<LocalPersonalizationStore> QuilloraAppServiceFactory::makePersonalizationStore(
    platform::UserDefaults& domain, std::optional<std::string> /*suiteName*/,
    LocalPersonalizationStore::EncryptionKeyProvider keyProvider)
{
    return std::make_shared<LocalPersonalizationStore>(domain, std::move(keyProvider));
}

std::shared_ptr<FoundationModelAvailabilityService> QuilloraAppServiceFactory::makeFoundationModelAvailabilityService()
{
    return FoundationModelAvailabilityService::make();
}

std::shared_ptr<InputSuppressionController> QuilloraAppServiceFactory::makeInputSuppressionController()
{
    return std::make_shared<InputSuppressionController>();
}

std::shared_ptr<InputMonitor> QuilloraAppServiceFactory::makeInputMonitor(
    platform::EventTaps& eventTaps, InputMonitor::PermissionProvider permissionProvider,
    std::shared_ptr<InputSuppressionController> suppression)
{
    return InputMonitor::create(eventTaps, std::move(permissionProvider), std::move(suppression));
}

std::shared_ptr<FocusTrackingModel> QuilloraAppServiceFactory::makeFocusModel(
    FocusTracker::Desktop desktop, const platform::UserDefaults& standardDefaults, bool debug)
{
    return FocusTrackingModel::create(std::move(desktop), standardDefaults, debug);
}

std::shared_ptr<AppUpdateManager> QuilloraAppServiceFactory::makeAppUpdateManager(AppUpdateManager::Services services)
{
    return AppUpdateManager::create(std::move(services));
}

std::shared_ptr<LaunchAtLoginService> QuilloraAppServiceFactory::makeLaunchAtLoginService(
    platform::LoginItems& loginItems, std::optional<std::string> bundlePath)
{
    return LaunchAtLoginService::create(loginItems, std::move(bundlePath));
}

std::shared_ptr<WelcomeCoordinator> QuilloraAppServiceFactory::makeWelcomeCoordinator(
    WelcomeView::Services services, WelcomeCoordinator::Environment environment)
{
    return WelcomeCoordinator::create(std::move(services), std::move(environment));
}

std::shared_ptr<KeyboardInputSourceMonitor> QuilloraAppServiceFactory::makeKeyboardInputSourceMonitor(
    platform::KeyboardInputSources& inputSources)
{
    return KeyboardInputSourceMonitor::create(inputSources);
}

std::shared_ptr<SuggestionInserter> QuilloraAppServiceFactory::makeSuggestionInserter(
    platform::Accessibility& accessibility, platform::SyntheticEvents& syntheticEvents,
    platform::Pasteboard& pasteboard, std::shared_ptr<InputSuppressionController> suppression,
    std::shared_ptr<KeyboardInputSourceMonitor> imeMonitor)
{
    return SuggestionInserter::create(accessibility, syntheticEvents, pasteboard, std::move(suppression),
                                      std::move(imeMonitor));
}

std::shared_ptr<OverlayController> QuilloraAppServiceFactory::makeOverlayController(
    std::shared_ptr<SuggestionSettingsModel> settings, platform::ClickThroughPanels& panels, platform::Screens& screens,
    platform::TextMeasurer& textMeasurer)
{
    return std::make_shared<OverlayController>(std::move(settings), panels, screens, textMeasurer);
}

std::shared_ptr<ActivationIndicatorController> QuilloraAppServiceFactory::makeActivationIndicatorController(
    platform::ClickThroughPanels& panels, platform::Screens& screens)
{
    return std::make_shared<ActivationIndicatorController>(panels, screens);
}

std::shared_ptr<ClipboardContextProvider> QuilloraAppServiceFactory::makeClipboardContextProvider(
    platform::Pasteboard& pasteboard, ClipboardContextProvider::ImageTextRecognizer recognizer)
{
    return std::make_shared<ClipboardContextProvider>(pasteboard, std::move(recognizer));
}

std::shared_ptr<ClipboardRelevanceFilter> QuilloraAppServiceFactory::makeClipboardRelevanceFilter()
{
    return std::make_shared<ClipboardRelevanceFilter>();
}

std::shared_ptr<ScreenshotContextGenerator> QuilloraAppServiceFactory::makeScreenshotContextGenerator(
    std::shared_ptr<WindowScreenshotService> screenshotService, ScreenTextExtractor extractor,
    VisualContextConfiguration configuration)
{
    return std::make_shared<ScreenshotContextGenerator>(std::move(screenshotService), std::move(extractor), nullptr,
                                                        configuration);
}

std::shared_ptr<VisualContextCoordinator> QuilloraAppServiceFactory::makeVisualContextCoordinator(
    std::shared_ptr<ScreenshotContextGenerator> generator, std::function<bool()> screenRecordingPermissionProvider)
{
    return std::make_shared<VisualContextCoordinator>(std::move(generator),
                                                      std::move(screenRecordingPermissionProvider));
}

std::shared_ptr<SuggestionGenerating> QuilloraAppServiceFactory::makeOnDeviceEngine(
    std::shared_ptr<FoundationModelAvailabilityService> availability)
{
    // The same question the availability service's provider choice asks.
    if (platform::systemOnDeviceLanguageModel() != nullptr) {
        return std::make_shared<FoundationModelSuggestionEngine>(std::move(availability));
    }
    return std::make_shared<UnavailableSuggestionEngine>(availability->state.value().message());
}

std::shared_ptr<LlamaSuggestionEngine> QuilloraAppServiceFactory::makeLlamaSuggestionEngine(
    std::shared_ptr<LlamaRuntimeManager> runtimeManager)
{
    return std::make_shared<LlamaSuggestionEngine>(std::move(runtimeManager));
}

std::shared_ptr<CloudSuggestionEngine> QuilloraAppServiceFactory::makeCloudSuggestionEngine(
    CloudSuggestionProvider provider, CloudSuggestionEngine::KeyLoader keyLoader,
    CloudSuggestionEngine::ModelIDLoader modelIDLoader, CloudSuggestionEngine::RequestSender requestSender)
{
    return std::make_shared<CloudSuggestionEngine>(provider, std::move(keyLoader), std::move(modelIDLoader),
                                                   std::move(requestSender));
}

std::shared_ptr<SuggestionEngineRouter> QuilloraAppServiceFactory::makeEngineRouter(
    std::shared_ptr<SuggestionSettingsModel> settings, SuggestionEngineRouter::Engines engines,
    SuggestionEngineRouter::CredentialAvailabilityProvider credentialAvailability,
    CloudCredentialAvailabilityCache cache)
{
    return SuggestionEngineRouter::make(std::move(settings), std::move(engines), std::move(credentialAvailability),
                                        std::move(cache));
}

std::shared_ptr<WritingHistoryRecorder> QuilloraAppServiceFactory::makeWritingHistoryRecorder(
    std::shared_ptr<FocusTrackingModel> focusModel, WritingHistoryStoring& store,
    WritingHistoryRecorder::TrainingPredicate trainingAllowed, size_t minimumCharacters, double idleCommitInterval)
{
    return WritingHistoryRecorder::create(focusModel->snapshotPublisher(), store, std::move(trainingAllowed),
                                          minimumCharacters, idleCommitInterval);
}

std::shared_ptr<SuggestionCoordinator> QuilloraAppServiceFactory::makeSuggestionCoordinator(
    SuggestionCoordinator::Services services, SuggestionCoordinator::Environment environment)
{
    return SuggestionCoordinator::create(std::move(services), std::move(environment));
}

std::shared_ptr<SettingsCoordinator> QuilloraAppServiceFactory::makeSettingsCoordinator(
    SettingsView::Services services, SettingsCoordinator::Environment environment)
{
    return SettingsCoordinator::create(std::move(services), std::move(environment));
}

std::shared_ptr<FocusDebugOverlayController> QuilloraAppServiceFactory::makeFocusDebugOverlayController(
    platform::ClickThroughPanels& panels, platform::Screens& screens)
{
    auto controller = std::make_shared<FocusDebugOverlayController>(panels, screens);
    // A status card five times a second: polls and keystrokes do not wait for its drawing.
    controller->setCardRedrawInterval(0.2);
    return controller;
}

std::shared_ptr<AcceptKeyHoldPolicy> QuilloraAppServiceFactory::makeAcceptKeyHoldPolicy(
    platform::EventTaps& eventTaps, SuggestionSettingsModel& settings, foundation::MainExecutor& executor)
{
    return std::make_shared<AcceptKeyHoldPolicy>(eventTaps, settings, executor);
}

}  // namespace quillora
