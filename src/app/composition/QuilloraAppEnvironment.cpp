#include "app/composition/QuilloraAppEnvironment.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unistd.h>
#include <utility>

#include "context/ScreenCaptureWindowScreenshotService.h"
#include "foundation/Files.h"
#include "foundation/Publisher.h"

namespace quillora {

namespace {

bool hasDebugSwitch(const foundation::ProcessInfo& process)
{
    return std::ranges::any_of(process.arguments(), [](const std::string& argument) {
        return argument == QuilloraAppEnvironment::debugArgument;
    });
}

// `function`, which refers to the credential store, keeping the store alive with it.
template <class Function>
Function sharingCredentials(std::shared_ptr<SecureCredentialStore> credentials, Function function)
{
    return [credentials = std::move(credentials), function = std::move(function)](auto&&... arguments) {
        return function(std::forward<decltype(arguments)>(arguments)...);
    };
}

// A task body runs on the main executor whatever thread made the task, so a refinement the
// router hands over from a background task reaches the coordinator on the main thread.
foundation::Task<void> deliverHybridRefinement(std::weak_ptr<SuggestionCoordinator> weakCoordinator,
                                               HybridSuggestionRefinement refinement)
{
    const std::shared_ptr<SuggestionCoordinator> coordinator = weakCoordinator.lock();
    if (!coordinator) {
        co_return;
    }
    co_await coordinator->receiveHybridRefinement(std::move(refinement));
}

}  // namespace

QuilloraAppEnvironment::Inputs QuilloraAppEnvironment::Inputs::running(AppPlatformServices platform)
{
    const platform::ApplicationBundle bundle = platform::ApplicationBundle::main();
    return Inputs{
        .processInfo = foundation::ProcessInfo::current(),
        .processIdentifier = static_cast<int64_t>(::getpid()),
        .bundle = bundle,
        .executor = foundation::MainExecutor::current(),
        .dataFolder = foundation::files::dataDirectory(),
        .platform = std::move(platform),
    };
}

std::shared_ptr<QuilloraAppEnvironment> QuilloraAppEnvironment::create(
    Inputs inputs, std::shared_ptr<QuilloraAppServiceFactory> factory)
{
    if (!factory) {
        factory = std::make_shared<QuilloraAppServiceFactory>();
    }
    foundation::MainExecutor& executor = inputs.executor;
    std::shared_ptr<QuilloraAppEnvironment> environment(
        new QuilloraAppEnvironment(std::move(inputs), std::move(factory)),
        [&executor](QuilloraAppEnvironment* released) {
            if (executor.isMainThread()) {
                delete released;
                return;
            }
            // The services are main-thread objects: carry the release over.
            executor.post([owned = std::unique_ptr<QuilloraAppEnvironment>(released)] {});
        });
    environment->build();
    return environment;
}

QuilloraAppEnvironment::QuilloraAppEnvironment(Inputs inputs, std::shared_ptr<QuilloraAppServiceFactory> factory)
    : inputs_(std::move(inputs)), factory_(std::move(factory))
{
}

QuilloraAppEnvironment::~QuilloraAppEnvironment()
{
    cancellables_.clear();
    if (acceptKeyHoldPolicy_) {
        acceptKeyHoldPolicy_->stop();
    }
}

int64_t QuilloraAppEnvironment::effectiveFocusPollInterval(int64_t milliseconds, bool lowPower, bool ultraLight)
{
    if (ultraLight) {
        return std::max<int64_t>(milliseconds, 180);
    }
    if (lowPower) {
        return std::max<int64_t>(milliseconds, 120);
    }
    return milliseconds;
}

void QuilloraAppEnvironment::build()
{
    QuilloraAppServiceFactory& factory = *factory_;
    const AppPlatformServices& platform = inputs_.platform;
    platform::UserDefaults& standard = platform.standardUserDefaults;
    credentials_ = std::make_shared<SecureCredentialStore>(platform.keychain, standard);
    services_.keyringAccess = KeyringAccess::create(credentials_);

    isRunningTests_ = factory.testHarnessFlag(inputs_.processInfo);
    const SuggestionConfiguration configuration = factory.suggestionConfiguration();

    Services& s = services_;
    s.permissionManager = factory.makePermissionManager({.accessibility = platform.accessibility,
                                                         .eventTaps = platform.eventTaps,
                                                         .screenCapture = platform.screenCapture},
                                                        standard);
    s.permissionGuidanceController = factory.makePermissionGuidanceController(
        s.permissionManager, {.accessibility = platform.accessibility,
                              .eventTaps = platform.eventTaps,
                              .screenCapture = platform.screenCapture,
                              .workspace = platform.workspace,
                              .windowList = platform.windowList,
                              .screens = platform.screens,
                              .urlOpener = platform.urlOpener,
                              .makeOverlayWindow = platform.makePermissionOverlayWindow});
    runtimeManager_ = factory.makeRuntimeManager(LlamaRuntimeConfiguration::recommended(std::nullopt, false),
                                                 BundledRuntimeLocator{.bundle = inputs_.bundle},
                                                 platform.memoryPressureSource);
    s.runtimeModel = factory.makeRuntimeModel(runtimeManager_, standard, platform.alerts);
    s.modelDownloadManager = factory.makeModelDownloadManager(platform.downloadSessionMaker);
    s.suggestionSettings = factory.makeSuggestionSettings(standard, configuration);
    s.completionStatisticsStore = factory.makeCompletionStatisticsStore(standard);
    s.writingHistoryStore = factory.makeWritingHistoryStore(
        standard,
        sharingCredentials(credentials_,
                           EncryptedWritingHistoryStore::makeEncryptionKeyProvider(*credentials_, s.keyringAccess)),
        inputs_.dataFolder / "Quillora" / "History");
    s.powerConditionMonitor =
        factory.makePowerConditionMonitor(platform.powerState, s.suggestionSettings, standard, platform.alerts);
    s.personalizationStore = makePersonalizationStore(isRunningTests_);
    // Once the user unlocked the keyring, what waited in memory for the sealing keys is written.
    cancellables_.push_back(s.keyringAccess->onOpened(
        [history = std::weak_ptr(s.writingHistoryStore), personalization = std::weak_ptr(s.personalizationStore)] {
            if (const auto store = history.lock()) {
                store->keyringOpened();
            }
            if (const auto store = personalization.lock()) {
                store->keyringOpened();
            }
        }));
    s.foundationModelAvailabilityService = factory.makeFoundationModelAvailabilityService();

    const std::shared_ptr<InputSuppressionController> suppression = factory.makeInputSuppressionController();
    s.inputMonitor = factory.makeInputMonitor(
        platform.eventTaps, [permissions = s.permissionManager] { return permissions->inputMonitoringGranted(); },
        suppression);
    {
        const SuggestionSettingsModel& settings = *s.suggestionSettings;
        InputMonitor& monitor = *s.inputMonitor;
        monitor.wordAcceptanceKeyCode = settings.acceptanceKeyCode.value();
        monitor.wordAcceptanceModifiers = settings.acceptanceKeyModifiers.value();
        monitor.phraseAcceptanceKeyCode = settings.phraseAcceptanceKeyCode.value();
        monitor.phraseAcceptanceModifiers = settings.phraseAcceptanceKeyModifiers.value();
        monitor.fullAcceptanceKeyCode = settings.fullAcceptanceKeyCode.value();
        monitor.fullAcceptanceModifiers = settings.fullAcceptanceKeyModifiers.value();
    }

    s.focusModel = factory.makeFocusModel(
        FocusTracker::Desktop{
            .services = {.accessibility = platform.accessibility,
                         .screens = platform.screens,
                         .textMeasurer = platform.textMeasurer},
            .workspace = platform.workspace,
            .permissionProvider = [permissions =
                                       s.permissionManager] { return permissions->accessibilityGranted().value(); },
            .ignoredBundleIdentifier = inputs_.bundle.bundleIdentifier,
            .deliverPendingInput = [&taps = platform.eventTaps] { taps.deliverPendingEvents(); },
        },
        standard, hasDebugSwitch(inputs_.processInfo));

    s.appUpdateManager = factory.makeAppUpdateManager({.updater = platform.softwareUpdater,
                                                       .application = platform.application,
                                                       .alerts = *platform.alerts,
                                                       .bundle = inputs_.bundle,
                                                       .output = {}});
    s.launchAtLoginService = factory.makeLaunchAtLoginService(platform.loginItems, inputs_.bundle.bundlePath);
    s.welcomeCoordinator =
        factory.makeWelcomeCoordinator({.permissionManager = s.permissionManager,
                                        .permissionGuidanceController = s.permissionGuidanceController,
                                        .runtimeModel = s.runtimeModel,
                                        .modelDownloadManager = s.modelDownloadManager,
                                        .suggestionSettings = s.suggestionSettings,
                                        .foundationModelAvailabilityService = s.foundationModelAvailabilityService},
                                       {.windowSystem = platform.windowSystem,
                                        .application = platform.application,
                                        .userDefaults = standard,
                                        .makeWelcomeView = {},
                                        .makeReminderView = {}});

    const std::shared_ptr<KeyboardInputSourceMonitor> imeMonitor =
        factory.makeKeyboardInputSourceMonitor(platform.keyboardInputSources);
    const std::shared_ptr<SuggestionInserter> inserter = factory.makeSuggestionInserter(
        platform.accessibility, platform.syntheticEvents, platform.pasteboard, suppression, imeMonitor);
    const std::shared_ptr<OverlayController> overlay =
        factory.makeOverlayController(s.suggestionSettings, platform.panels, platform.screens, platform.textMeasurer);
    s.activationIndicatorController = factory.makeActivationIndicatorController(platform.panels, platform.screens);
    s.clipboardContextProvider = factory.makeClipboardContextProvider(
        platform.pasteboard, ClipboardContextProvider::imageTextRecognizer(
                                 ScreenTextExtractor::forClipboardImages(platform.textRecognizer)));
    const std::shared_ptr<ClipboardRelevanceFilter> relevanceFilter = factory.makeClipboardRelevanceFilter();

    const VisualContextConfiguration visualConfiguration{
        .snapshotDimension = 640,
        .maxImageDimension = 1100,
        .minRecognizedCharacterCount = 8,
        .maxRecognizedLines = 40,
        .maxRecognizedCharacters = 2000,
        .maxSummaryCharacters = 2000,
        .refreshIntervalSeconds = 4.0,
    };
    const std::shared_ptr<ScreenshotContextGenerator> generator = factory.makeScreenshotContextGenerator(
        std::make_shared<ScreenCaptureWindowScreenshotService>(platform.screenCapture, platform.workspace,
                                                               platform.screens),
        ScreenTextExtractor{
            .maxImageDimension = visualConfiguration.maxImageDimension,
            .maxRecognizedLines = visualConfiguration.maxRecognizedLines,
            .maxRecognizedCharacters = visualConfiguration.maxRecognizedCharacters,
            .customWords = {"Quillora"},
            .recognizer = platform.textRecognizer,
        },
        visualConfiguration);
    const std::shared_ptr<VisualContextCoordinator> visualContext = factory.makeVisualContextCoordinator(
        generator, [permissions = s.permissionManager] { return permissions->screenRecordingGranted(); });

    const std::shared_ptr<SuggestionGenerating> onDeviceEngine =
        factory.makeOnDeviceEngine(s.foundationModelAvailabilityService);
    const std::shared_ptr<LlamaSuggestionEngine> llamaEngine = factory.makeLlamaSuggestionEngine(runtimeManager_);
    const auto makeCloudEngine = [&](CloudSuggestionProvider provider) {
        return factory.makeCloudSuggestionEngine(
            provider,
            sharingCredentials(credentials_, CloudSuggestionEngine::loadAPIKey(*credentials_, s.keyringAccess)),
            CloudSuggestionEngine::loadModelID(standard),
            CloudSuggestionEngine::sendWithURLSession(platform.urlSession));
    };
    const std::shared_ptr<CloudSuggestionEngine> openAIEngine = makeCloudEngine(CloudSuggestionProvider::openAI);
    const std::shared_ptr<CloudSuggestionEngine> anthropicEngine = makeCloudEngine(CloudSuggestionProvider::anthropic);
    const std::shared_ptr<CloudSuggestionEngine> grokEngine = makeCloudEngine(CloudSuggestionProvider::grok);
    engineRouter_ = factory.makeEngineRouter(
        s.suggestionSettings,
        {.foundationModel = onDeviceEngine,
         .llama = llamaEngine,
         .openAICloud = openAIEngine,
         .anthropicCloud = anthropicEngine,
         .grokCloud = grokEngine},
        [credentials = credentials_](CloudSuggestionProvider provider) {
            return credentials->hasValue(credentialKey(provider));
        },
        CloudCredentialAvailabilityCache{.timeToLive = 2.0});

    writingHistoryRecorder_ = factory.makeWritingHistoryRecorder(
        s.focusModel, *s.writingHistoryStore, WritingHistoryRecorder::defaultTrainingAllowed, 20, 4.0);
    writingHistoryRecorder_->start();

    s.suggestionCoordinator = factory.makeSuggestionCoordinator(
        {
            .permissionManager = s.permissionManager,
            .focusModel = s.focusModel,
            .inputMonitor = s.inputMonitor,
            .overlayController = overlay,
            .suggestionInserter = inserter,
            .suggestionEngine = engineRouter_,
            .suggestionSettings = s.suggestionSettings,
            .runtimeModelAvailabilityProvider = s.runtimeModel,
            .clipboardContextProvider = s.clipboardContextProvider,
            .clipboardRelevanceFilter = relevanceFilter,
            .personalizationProvider = s.personalizationStore,
            .completionStatisticsRecorder = s.completionStatisticsStore,
            .writingHistoryProvider = s.writingHistoryStore,
            .visualContextCoordinator = visualContext,
            .windowScreenshotService = std::make_shared<ScreenCaptureWindowScreenshotService>(
                platform.screenCapture, platform.workspace, platform.screens),
        },
        {
            .executor = inputs_.executor,
            .standardUserDefaults = standard,
            .dataFolder = inputs_.dataFolder,
            .textMeasurer = platform.textMeasurer,
            .eventTaps = platform.eventTaps,
            .localRuntimeReleaseRequester =
                [weakRuntime = std::weak_ptr<LlamaRuntimeManager>(runtimeManager_)] {
                    if (const auto runtime = weakRuntime.lock()) {
                        runtime->releaseForNonLocalEngine();
                    }
                },
        });
    acceptKeyHoldPolicy_ = factory.makeAcceptKeyHoldPolicy(platform.eventTaps, *s.suggestionSettings, inputs_.executor);
    overlay->willShowPanel = [weak = std::weak_ptr(acceptKeyHoldPolicy_)] {
        if (const std::shared_ptr<AcceptKeyHoldPolicy> policy = weak.lock()) {
            policy->holdBeforeShowing();
        }
    };
    connectCoordinator();

    const std::weak_ptr<WelcomeCoordinator> welcome = s.welcomeCoordinator;
    s.settingsCoordinator =
        factory.makeSettingsCoordinator({.appUpdateManager = s.appUpdateManager,
                                         .launchAtLoginService = s.launchAtLoginService,
                                         .permissionManager = s.permissionManager,
                                         .focusModel = s.focusModel,
                                         .suggestionSettings = s.suggestionSettings,
                                         .suggestionCoordinator = s.suggestionCoordinator,
                                         .personalizationStore = s.personalizationStore,
                                         .completionStatisticsStore = s.completionStatisticsStore,
                                         .writingHistoryStore = s.writingHistoryStore,
                                         .foundationModelAvailabilityService = s.foundationModelAvailabilityService,
                                         .runtimeModel = s.runtimeModel,
                                         .modelDownloadManager = s.modelDownloadManager,
                                         .keyringAccess = s.keyringAccess},
                                        {.windowSystem = platform.windowSystem,
                                         .application = platform.application,
                                         .onShowWelcome =
                                             [welcome] {
                                                 if (const auto coordinator = welcome.lock()) {
                                                     coordinator->showWelcome();
                                                 }
                                             },
                                         .isOnboardingCompleted =
                                             [welcome] {
                                                 const auto coordinator = welcome.lock();
                                                 return !coordinator || coordinator->isOnboardingCompleted();
                                             },
                                         .makeSettingsView = settingsViewFactory()});

    if (hasDebugSwitch(inputs_.processInfo)) {
        s.focusDebugOverlayController = factory.makeFocusDebugOverlayController(platform.panels, platform.screens);
    }

    subscribeToSettings();
    if (!isRunningTests_) {
        s.powerConditionMonitor->start();
    }
}

std::shared_ptr<LocalPersonalizationStore> QuilloraAppEnvironment::makePersonalizationStore(bool isRunningTests)
{
    platform::UserDefaults* domain = &inputs_.platform.standardUserDefaults;
    std::optional<std::string> suiteName;
    if (isRunningTests && inputs_.platform.makeSuite) {
        const std::string name = std::string(testSuitePrefix) + std::to_string(inputs_.processIdentifier);
        personalizationSuite_ = inputs_.platform.makeSuite(name);
        if (personalizationSuite_) {
            domain = personalizationSuite_.get();
            suiteName = name;
        }
    }
    return factory_->makePersonalizationStore(
        *domain, suiteName,
        sharingCredentials(credentials_, LocalPersonalizationStore::makeEncryptionKeyProvider(
                                             *credentials_, !suiteName, services_.keyringAccess)));
}

SettingsCoordinator::ViewFactory QuilloraAppEnvironment::settingsViewFactory() const
{
    const AppPlatformServices& platform = inputs_.platform;
    SettingsView::Platform objects{.bundle = inputs_.bundle,
                                   .eventTaps = &platform.eventTaps,
                                   .applicationRegistry = platform.applicationRegistry,
                                   .credentialStore = credentials_.get(),
                                   .standardUserDefaults = &platform.standardUserDefaults,
                                   .pasteboard = &platform.pasteboard,
                                   .urlOpener = &platform.urlOpener,
                                   .fileChooser = platform.fileChooser};
    // The view gets the platform objects (which outlive the environment) and shares the
    // credential store, so an open settings window never reaches a destroyed one.
    return [objects, credentials = credentials_](SettingsView::Services services, std::function<void()>,
                                                 SettingsTab initialTab) -> std::unique_ptr<platform::HostedView> {
        (void)credentials;
        return std::make_unique<SettingsView>(std::move(services), initialTab, objects);
    };
}

void QuilloraAppEnvironment::connectCoordinator()
{
    const std::shared_ptr<SuggestionCoordinator>& coordinator = services_.suggestionCoordinator;
    const std::weak_ptr<SuggestionCoordinator> weakCoordinator = coordinator;

    coordinator->acceptanceController()->suggestionCoordinator = coordinator;

    engineRouter_->onHybridRefinement = [weakCoordinator](HybridSuggestionRefinement refinement) {
        return deliverHybridRefinement(weakCoordinator, std::move(refinement));
    };

    services_.runtimeModel->setOnWillReloadModel([weakCoordinator] {
        if (const auto strong = weakCoordinator.lock()) {
            strong->handleRuntimeModelReload();
        }
    });

    acceptKeyHoldPolicy_->start(coordinator->overlayState.publisherAfterStore());
}

void QuilloraAppEnvironment::subscribeToSettings()
{
    SuggestionSettingsModel& settings = *services_.suggestionSettings;
    const std::weak_ptr<QuilloraAppEnvironment> weakSelf = weak_from_this();

    const std::weak_ptr<FocusTrackingModel> weakFocus = services_.focusModel;
    cancellables_.push_back(foundation::combineLatest(settings.focusPollIntervalMilliseconds.publisher(),
                                                      settings.isLowPowerModeEnabled.publisher(),
                                                      settings.isUltraLightModeEnabled.publisher())
                                .map([](const std::tuple<int64_t, bool, bool>& values) {
                                    return effectiveFocusPollInterval(std::get<0>(values), std::get<1>(values),
                                                                      std::get<2>(values));
                                })
                                .removeDuplicates()
                                .sink([weakFocus](const int64_t& milliseconds) {
                                    const auto focus = weakFocus.lock();
                                    if (!focus) {
                                        return;
                                    }
                                    FocusTracker& tracker = focus->tracker();
                                    const double seconds = static_cast<double>(milliseconds) / 1000.0;
                                    if (seconds != tracker.pollInterval) {
                                        tracker.pollInterval = seconds;
                                        tracker.rescheduleTimerIfNeeded();
                                    }
                                }));

    const std::weak_ptr<RuntimeBootstrapModel> weakRuntimeModel = services_.runtimeModel;
    cancellables_.push_back(foundation::combineLatest(settings.isLowPowerModeEnabled.publisher(),
                                                      settings.isUltraLightModeEnabled.publisher())
                                .removeDuplicates()
                                .sink([weakRuntimeModel](const std::tuple<bool, bool>& modes) {
                                    if (const auto model = weakRuntimeModel.lock()) {
                                        model->runtimeManager()->updatePowerModes(std::get<0>(modes),
                                                                                  std::get<1>(modes));
                                    }
                                }));

    // After the store: the evaluation that start() runs reads the switch from the settings.
    const std::weak_ptr<PowerConditionMonitor> weakMonitor = services_.powerConditionMonitor;
    const bool underTests = isRunningTests_;
    cancellables_.push_back(settings.isAutomaticLowPowerModeEnabled.publisherAfterStore().removeDuplicates().sink(
        [weakMonitor, underTests](const bool&) {
            if (underTests) {
                return;
            }
            if (const auto monitor = weakMonitor.lock()) {
                monitor->start();
            }
        }));

    cancellables_.push_back(
        foundation::combineLatest(settings.acceptanceKeyCode.publisher(), settings.acceptanceKeyModifiers.publisher(),
                                  settings.phraseAcceptanceKeyCode.publisher())
            .sink([weakSelf](const std::tuple<uint16_t, ModifierFlags, uint16_t>& values) {
                if (const auto self = weakSelf.lock()) {
                    self->applyFirstShortcutHalf(std::get<0>(values), std::get<1>(values), std::get<2>(values));
                }
            }));
    cancellables_.push_back(foundation::combineLatest(settings.phraseAcceptanceKeyModifiers.publisher(),
                                                      settings.fullAcceptanceKeyCode.publisher(),
                                                      settings.fullAcceptanceKeyModifiers.publisher())
                                .sink([weakSelf](const std::tuple<ModifierFlags, uint16_t, ModifierFlags>& values) {
                                    if (const auto self = weakSelf.lock()) {
                                        self->applySecondShortcutHalf(std::get<0>(values), std::get<1>(values),
                                                                      std::get<2>(values));
                                    }
                                }));
}

void QuilloraAppEnvironment::applyFirstShortcutHalf(uint16_t wordKeyCode, ModifierFlags wordModifiers,
                                                    uint16_t phraseKeyCode)
{
    InputMonitor& monitor = *services_.inputMonitor;
    monitor.wordAcceptanceKeyCode = wordKeyCode;
    monitor.wordAcceptanceModifiers = wordModifiers;
    monitor.phraseAcceptanceKeyCode = phraseKeyCode;
    SuggestionAcceptanceController& controller = *services_.suggestionCoordinator->acceptanceController();
    controller.wordAcceptanceKeyCode = wordKeyCode;
    controller.wordAcceptanceModifiers = wordModifiers;
    controller.phraseAcceptanceKeyCode = phraseKeyCode;
}

void QuilloraAppEnvironment::applySecondShortcutHalf(ModifierFlags phraseModifiers, uint16_t fullKeyCode,
                                                     ModifierFlags fullModifiers)
{
    InputMonitor& monitor = *services_.inputMonitor;
    monitor.phraseAcceptanceModifiers = phraseModifiers;
    monitor.fullAcceptanceKeyCode = fullKeyCode;
    monitor.fullAcceptanceModifiers = fullModifiers;
    SuggestionAcceptanceController& controller = *services_.suggestionCoordinator->acceptanceController();
    controller.phraseAcceptanceModifiers = phraseModifiers;
    controller.fullAcceptanceKeyCode = fullKeyCode;
    controller.fullAcceptanceModifiers = fullModifiers;
}

}  // namespace quillora
