#include "app/composition/QuilloraAppEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/SimulatedAppDesktop.h"
#include "core/PowerSourceMonitor.h"
#include "engines/FoundationModelSuggestionEngine.h"
#include "engines/UnavailableSuggestionEngine.h"
#include "engines/UnsupportedFoundationModelAvailabilityProvider.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/KeyCodes.h"
#include "platform/sim/InMemoryClickThroughPanels.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/ScriptedApplicationRegistry.h"
#include "platform/sim/ScriptedFileChooser.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedLanguageRecognizer.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "platform/sim/ScriptedOnDeviceLanguageModel.h"
#include "platform/sim/ScriptedSpellChecker.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "platform/sim/ScriptedTextRecognizer.h"
#include "platform/sim/SimulatedApplicationObject.h"
#include "platform/sim/SimulatedWindowSystem.h"
#include "support/FocusedFieldFixtures.h"
#include "support/ScriptedDownloadSession.h"
#include "support/ScriptedLlamaRuntimeCore.h"
#include "support/SimulatedAppPlatform.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

using platform::KeyChord;

const KeyChord tab{keyCode::tab, 0};
const KeyChord shiftTab{keyCode::tab, modifierFlag::shift};
const KeyChord ctrlTab{keyCode::tab, modifierFlag::command};
const KeyChord controlSpace{keyCode::space, modifierFlag::control};

const std::string harness = "QUILLORA_TEST_HARNESS";

// Records each construction step with what it was given, and builds the real service.
class RecordingFactory final : public QuilloraAppServiceFactory {
public:
    std::vector<std::string> steps;
    std::map<std::string, const platform::UserDefaults*> domains;
    std::optional<std::string> personalizationSuite;
    std::optional<SuggestionConfiguration> settingsConfiguration;
    std::optional<VisualContextConfiguration> visualConfiguration;
    std::optional<ScreenTextExtractor> extractor;
    std::optional<CloudCredentialAvailabilityCache> credentialCache;
    std::vector<CloudSuggestionProvider> cloudProviders;
    std::optional<std::pair<size_t, double>> recorderValues;
    std::optional<std::string> ignoredBundleIdentifier;
    std::optional<std::filesystem::path> historyFolder;
    std::shared_ptr<FoundationModelAvailabilityProviding> availabilityProvider;
    // The core the runtime manager loads models with; llama.cpp when none.
    std::shared_ptr<LlamaRuntimeCoreOperating> runtimeCore;
    // What the coordinator was given to have the local runtime let go of its model.
    std::function<void()> localRuntimeReleaseRequester;

    bool testHarnessFlag(const foundation::ProcessInfo& process) override
    {
        steps.push_back("testHarnessFlag");
        return QuilloraAppServiceFactory::testHarnessFlag(process);
    }
    SuggestionConfiguration suggestionConfiguration() override
    {
        steps.push_back("suggestionConfiguration");
        return QuilloraAppServiceFactory::suggestionConfiguration();
    }
    std::shared_ptr<PermissionManager> makePermissionManager(PermissionManager::Checks checks,
                                                             platform::UserDefaults& standardDefaults) override
    {
        steps.push_back("permissionManager");
        domains["permissionManager"] = &standardDefaults;
        return QuilloraAppServiceFactory::makePermissionManager(checks, standardDefaults);
    }
    std::shared_ptr<PermissionGuidanceController> makePermissionGuidanceController(
        std::shared_ptr<PermissionManager> permissionManager, PermissionGuidanceController::Services services) override
    {
        steps.push_back("permissionGuidanceController");
        return QuilloraAppServiceFactory::makePermissionGuidanceController(std::move(permissionManager),
                                                                           std::move(services));
    }
    std::shared_ptr<LlamaRuntimeManager> makeRuntimeManager(LlamaRuntimeConfiguration configuration,
                                                            BundledRuntimeLocator locator,
                                                            platform::MemoryPressureSource& memoryPressure) override
    {
        steps.push_back("runtimeManager");
        EXPECT_EQ(configuration, LlamaRuntimeConfiguration::recommended(std::nullopt, false));
        if (runtimeCore) {
            return LlamaRuntimeManager::create(std::move(configuration), std::move(locator), memoryPressure,
                                               runtimeCore);
        }
        return QuilloraAppServiceFactory::makeRuntimeManager(std::move(configuration), std::move(locator),
                                                             memoryPressure);
    }
    std::shared_ptr<RuntimeBootstrapModel> makeRuntimeModel(std::shared_ptr<LlamaRuntimeManager> runtimeManager,
                                                            platform::UserDefaults& standardDefaults,
                                                            std::shared_ptr<platform::ModalAlerts> alerts) override
    {
        steps.push_back("runtimeModel");
        domains["runtimeModel"] = &standardDefaults;
        return QuilloraAppServiceFactory::makeRuntimeModel(std::move(runtimeManager), standardDefaults,
                                                           std::move(alerts));
    }
    std::shared_ptr<ModelDownloadManager> makeModelDownloadManager(platform::URLSessionMaker sessionMaker) override
    {
        steps.push_back("modelDownloadManager");
        return QuilloraAppServiceFactory::makeModelDownloadManager(std::move(sessionMaker));
    }
    std::shared_ptr<SuggestionSettingsModel> makeSuggestionSettings(
        platform::UserDefaults& standardDefaults, const SuggestionConfiguration& configuration) override
    {
        steps.push_back("suggestionSettings");
        domains["suggestionSettings"] = &standardDefaults;
        settingsConfiguration = configuration;
        return QuilloraAppServiceFactory::makeSuggestionSettings(standardDefaults, configuration);
    }
    std::shared_ptr<CompletionStatisticsStore> makeCompletionStatisticsStore(
        platform::UserDefaults& standardDefaults) override
    {
        steps.push_back("completionStatisticsStore");
        domains["completionStatisticsStore"] = &standardDefaults;
        return QuilloraAppServiceFactory::makeCompletionStatisticsStore(standardDefaults);
    }
    std::shared_ptr<EncryptedWritingHistoryStore> makeWritingHistoryStore(platform::UserDefaults& standardDefaults,
                                                                          SealingKeyProvider keyProvider,
                                                                          std::filesystem::path folder) override
    {
        steps.push_back("writingHistoryStore");
        domains["writingHistoryStore"] = &standardDefaults;
        historyFolder = folder;
        return QuilloraAppServiceFactory::makeWritingHistoryStore(standardDefaults, std::move(keyProvider),
                                                                  std::move(folder));
    }
    std::shared_ptr<PowerConditionMonitor> makePowerConditionMonitor(
        platform::PowerState& powerState, std::shared_ptr<SuggestionSettingsModel> settings,
        platform::UserDefaults& standardDefaults, std::shared_ptr<platform::ModalAlerts> alerts) override
    {
        steps.push_back("powerConditionMonitor");
        domains["powerConditionMonitor"] = &standardDefaults;
        return QuilloraAppServiceFactory::makePowerConditionMonitor(powerState, std::move(settings), standardDefaults,
                                                                    std::move(alerts));
    }
    std::shared_ptr<LocalPersonalizationStore> makePersonalizationStore(
        platform::UserDefaults& domain, std::optional<std::string> suiteName,
        LocalPersonalizationStore::EncryptionKeyProvider keyProvider) override
    {
        steps.push_back("personalizationStore");
        domains["personalizationStore"] = &domain;
        personalizationSuite = suiteName;
        return QuilloraAppServiceFactory::makePersonalizationStore(domain, suiteName, std::move(keyProvider));
    }
    std::shared_ptr<FoundationModelAvailabilityService> makeFoundationModelAvailabilityService() override
    {
        steps.push_back("foundationModelAvailabilityService");
        if (availabilityProvider) {
            return FoundationModelAvailabilityService::make(availabilityProvider);
        }
        return QuilloraAppServiceFactory::makeFoundationModelAvailabilityService();
    }
    std::shared_ptr<InputSuppressionController> makeInputSuppressionController() override
    {
        steps.push_back("inputSuppressionController");
        return QuilloraAppServiceFactory::makeInputSuppressionController();
    }
    std::shared_ptr<InputMonitor> makeInputMonitor(platform::EventTaps& eventTaps,
                                                   InputMonitor::PermissionProvider permissionProvider,
                                                   std::shared_ptr<InputSuppressionController> suppression) override
    {
        steps.push_back("inputMonitor");
        return QuilloraAppServiceFactory::makeInputMonitor(eventTaps, std::move(permissionProvider),
                                                           std::move(suppression));
    }
    std::shared_ptr<FocusTrackingModel> makeFocusModel(FocusTracker::Desktop desktop,
                                                       const platform::UserDefaults& standardDefaults,
                                                       bool debug) override
    {
        steps.push_back("focusModel");
        ignoredBundleIdentifier = desktop.ignoredBundleIdentifier;
        return QuilloraAppServiceFactory::makeFocusModel(std::move(desktop), standardDefaults, debug);
    }
    std::shared_ptr<AppUpdateManager> makeAppUpdateManager(AppUpdateManager::Services services) override
    {
        steps.push_back("appUpdateManager");
        return QuilloraAppServiceFactory::makeAppUpdateManager(std::move(services));
    }
    std::shared_ptr<LaunchAtLoginService> makeLaunchAtLoginService(platform::LoginItems& loginItems,
                                                                   std::optional<std::string> bundlePath) override
    {
        steps.push_back("launchAtLoginService");
        return QuilloraAppServiceFactory::makeLaunchAtLoginService(loginItems, std::move(bundlePath));
    }
    std::shared_ptr<WelcomeCoordinator> makeWelcomeCoordinator(WelcomeView::Services services,
                                                               WelcomeCoordinator::Environment environment) override
    {
        steps.push_back("welcomeCoordinator");
        domains["welcomeCoordinator"] = &environment.userDefaults;
        return QuilloraAppServiceFactory::makeWelcomeCoordinator(std::move(services), std::move(environment));
    }
    std::shared_ptr<KeyboardInputSourceMonitor> makeKeyboardInputSourceMonitor(
        platform::KeyboardInputSources& inputSources) override
    {
        steps.push_back("keyboardInputSourceMonitor");
        return QuilloraAppServiceFactory::makeKeyboardInputSourceMonitor(inputSources);
    }
    std::shared_ptr<SuggestionInserter> makeSuggestionInserter(
        platform::Accessibility& accessibility, platform::SyntheticEvents& syntheticEvents,
        platform::Pasteboard& pasteboard, std::shared_ptr<InputSuppressionController> suppression,
        std::shared_ptr<KeyboardInputSourceMonitor> imeMonitor) override
    {
        steps.push_back("suggestionInserter");
        return QuilloraAppServiceFactory::makeSuggestionInserter(accessibility, syntheticEvents, pasteboard,
                                                                 std::move(suppression), std::move(imeMonitor));
    }
    std::shared_ptr<OverlayController> makeOverlayController(std::shared_ptr<SuggestionSettingsModel> settings,
                                                             platform::ClickThroughPanels& panels,
                                                             platform::Screens& screens,
                                                             platform::TextMeasurer& textMeasurer) override
    {
        steps.push_back("overlayController");
        return QuilloraAppServiceFactory::makeOverlayController(std::move(settings), panels, screens, textMeasurer);
    }
    std::shared_ptr<ActivationIndicatorController> makeActivationIndicatorController(
        platform::ClickThroughPanels& panels, platform::Screens& screens) override
    {
        steps.push_back("activationIndicatorController");
        return QuilloraAppServiceFactory::makeActivationIndicatorController(panels, screens);
    }
    std::shared_ptr<ClipboardContextProvider> makeClipboardContextProvider(
        platform::Pasteboard& pasteboard, ClipboardContextProvider::ImageTextRecognizer recognizer) override
    {
        steps.push_back("clipboardContextProvider");
        EXPECT_TRUE(recognizer) << "copied images are read";
        return QuilloraAppServiceFactory::makeClipboardContextProvider(pasteboard, std::move(recognizer));
    }
    std::shared_ptr<ClipboardRelevanceFilter> makeClipboardRelevanceFilter() override
    {
        steps.push_back("clipboardRelevanceFilter");
        return QuilloraAppServiceFactory::makeClipboardRelevanceFilter();
    }
    std::shared_ptr<ScreenshotContextGenerator> makeScreenshotContextGenerator(
        std::shared_ptr<WindowScreenshotService> screenshotService, ScreenTextExtractor textExtractor,
        VisualContextConfiguration configuration) override
    {
        steps.push_back("screenshotContextGenerator");
        visualConfiguration = configuration;
        extractor = textExtractor;
        return QuilloraAppServiceFactory::makeScreenshotContextGenerator(std::move(screenshotService),
                                                                         std::move(textExtractor), configuration);
    }
    std::shared_ptr<VisualContextCoordinator> makeVisualContextCoordinator(
        std::shared_ptr<ScreenshotContextGenerator> generator, std::function<bool()> screenRecording) override
    {
        steps.push_back("visualContextCoordinator");
        return QuilloraAppServiceFactory::makeVisualContextCoordinator(std::move(generator),
                                                                       std::move(screenRecording));
    }
    std::shared_ptr<SuggestionGenerating> makeOnDeviceEngine(
        std::shared_ptr<FoundationModelAvailabilityService> availability) override
    {
        steps.push_back("onDeviceEngine");
        return QuilloraAppServiceFactory::makeOnDeviceEngine(std::move(availability));
    }
    std::shared_ptr<LlamaSuggestionEngine> makeLlamaSuggestionEngine(
        std::shared_ptr<LlamaRuntimeManager> runtimeManager) override
    {
        steps.push_back("llamaSuggestionEngine");
        return QuilloraAppServiceFactory::makeLlamaSuggestionEngine(std::move(runtimeManager));
    }
    std::shared_ptr<CloudSuggestionEngine> makeCloudSuggestionEngine(
        CloudSuggestionProvider provider, CloudSuggestionEngine::KeyLoader keyLoader,
        CloudSuggestionEngine::ModelIDLoader modelIDLoader, CloudSuggestionEngine::RequestSender requestSender) override
    {
        steps.push_back("cloudSuggestionEngine");
        cloudProviders.push_back(provider);
        return QuilloraAppServiceFactory::makeCloudSuggestionEngine(provider, std::move(keyLoader),
                                                                    std::move(modelIDLoader), std::move(requestSender));
    }
    std::shared_ptr<SuggestionEngineRouter> makeEngineRouter(
        std::shared_ptr<SuggestionSettingsModel> settings, SuggestionEngineRouter::Engines engines,
        SuggestionEngineRouter::CredentialAvailabilityProvider credentialAvailability,
        CloudCredentialAvailabilityCache cache) override
    {
        steps.push_back("engineRouter");
        credentialCache = cache;
        return QuilloraAppServiceFactory::makeEngineRouter(std::move(settings), std::move(engines),
                                                           std::move(credentialAvailability), std::move(cache));
    }
    std::shared_ptr<WritingHistoryRecorder> makeWritingHistoryRecorder(
        std::shared_ptr<FocusTrackingModel> focusModel, WritingHistoryStoring& store,
        WritingHistoryRecorder::TrainingPredicate trainingAllowed, size_t minimumCharacters,
        double idleCommitInterval) override
    {
        steps.push_back("writingHistoryRecorder");
        recorderValues = {minimumCharacters, idleCommitInterval};
        this->trainingAllowed = trainingAllowed;
        return QuilloraAppServiceFactory::makeWritingHistoryRecorder(
            std::move(focusModel), store, std::move(trainingAllowed), minimumCharacters, idleCommitInterval);
    }
    std::shared_ptr<SuggestionCoordinator> makeSuggestionCoordinator(
        SuggestionCoordinator::Services services, SuggestionCoordinator::Environment environment) override
    {
        steps.push_back("suggestionCoordinator");
        domains["placementCalibrations"] = &environment.standardUserDefaults;
        localRuntimeReleaseRequester = environment.localRuntimeReleaseRequester;
        return QuilloraAppServiceFactory::makeSuggestionCoordinator(std::move(services), std::move(environment));
    }
    std::shared_ptr<SettingsCoordinator> makeSettingsCoordinator(SettingsView::Services services,
                                                                 SettingsCoordinator::Environment environment) override
    {
        steps.push_back("settingsCoordinator");
        isOnboardingCompleted = environment.isOnboardingCompleted;
        onShowWelcome = environment.onShowWelcome;
        makeSettingsView = environment.makeSettingsView;
        return QuilloraAppServiceFactory::makeSettingsCoordinator(std::move(services), std::move(environment));
    }
    std::shared_ptr<FocusDebugOverlayController> makeFocusDebugOverlayController(platform::ClickThroughPanels& panels,
                                                                                 platform::Screens& screens) override
    {
        steps.push_back("focusDebugOverlayController");
        return QuilloraAppServiceFactory::makeFocusDebugOverlayController(panels, screens);
    }

    WritingHistoryRecorder::TrainingPredicate trainingAllowed;
    std::function<bool()> isOnboardingCompleted;
    std::function<void()> onShowWelcome;
    SettingsCoordinator::ViewFactory makeSettingsView;
};

// The application's platform on the simulated desktop with its fixture applications, every
// access granted, in-memory defaults and scripted machine facts, on virtual time.
struct EnvironmentFixture {
    struct Launch {
        std::vector<std::string> arguments{"quillora"};
        std::map<std::string, std::string> environment{};
        std::optional<std::string> bundleIdentifier = "dev.quillora.app";
        bool suitesCanBeMade = true;
    };

    explicit EnvironmentFixture(Launch launch)
        : processInfo(launch.environment, launch.arguments), launch(std::move(launch))
    {
    }

    std::shared_ptr<QuilloraAppEnvironment> build()
    {
        platform::ApplicationBundle bundle;
        bundle.bundleIdentifier = launch.bundleIdentifier;
        bundle.infoDictionary["CFBundleName"] = std::string("Quillora");
        environment = QuilloraAppEnvironment::create(
            QuilloraAppEnvironment::Inputs{
                .processInfo = processInfo,
                .processIdentifier = 4711,
                .bundle = bundle,
                .executor = executor,
                .dataFolder = desktop.folder.path() / "data",
                .platform = platformServices(),
            },
            factory);
        return environment;
    }

    // The simulated platform's services, with a suite maker that records what it is asked for.
    AppPlatformServices platformServices()
    {
        AppPlatformServices services = desktop.services();
        services.makeSuite = [this](const std::string& name) -> std::unique_ptr<platform::UserDefaults> {
            suitesAskedFor.push_back(name);
            if (!launch.suitesCanBeMade) {
                return nullptr;
            }
            return std::make_unique<platform::InMemoryUserDefaults>();
        };
        return services;
    }

    SuggestionSettingsModel& settings() const { return *environment->services().suggestionSettings; }
    InputMonitor& inputMonitor() const { return *environment->services().inputMonitor; }
    SuggestionAcceptanceController& acceptance() const
    {
        return *environment->services().suggestionCoordinator->acceptanceController();
    }

    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    foundation::ProcessInfo processInfo;
    foundation::ProcessInfo::Override processOverride{processInfo};
    Launch launch;
    testing::SimulatedAppPlatform desktop{executor};
    std::vector<std::string> suitesAskedFor;
    std::shared_ptr<RecordingFactory> factory = std::make_shared<RecordingFactory>();
    std::shared_ptr<QuilloraAppEnvironment> environment;
};

EnvironmentFixture::Launch underHarness() { return {.environment = {{harness, "1"}}}; }

TEST(QuilloraAppEnvironmentTest, BuildsEveryServiceOnceInOrderWithWhatEachStepIsGiven)
{
    EnvironmentFixture fixture(underHarness());
    fixture.build();
    const RecordingFactory& factory = *fixture.factory;

    EXPECT_EQ(factory.steps, (std::vector<std::string>{
                                 "testHarnessFlag",
                                 "suggestionConfiguration",
                                 "permissionManager",
                                 "permissionGuidanceController",
                                 "runtimeManager",
                                 "runtimeModel",
                                 "modelDownloadManager",
                                 "suggestionSettings",
                                 "completionStatisticsStore",
                                 "writingHistoryStore",
                                 "powerConditionMonitor",
                                 "personalizationStore",
                                 "foundationModelAvailabilityService",
                                 "inputSuppressionController",
                                 "inputMonitor",
                                 "focusModel",
                                 "appUpdateManager",
                                 "launchAtLoginService",
                                 "welcomeCoordinator",
                                 "keyboardInputSourceMonitor",
                                 "suggestionInserter",
                                 "overlayController",
                                 "activationIndicatorController",
                                 "clipboardContextProvider",
                                 "clipboardRelevanceFilter",
                                 "screenshotContextGenerator",
                                 "visualContextCoordinator",
                                 "onDeviceEngine",
                                 "llamaSuggestionEngine",
                                 "cloudSuggestionEngine",
                                 "cloudSuggestionEngine",
                                 "cloudSuggestionEngine",
                                 "engineRouter",
                                 "writingHistoryRecorder",
                                 "suggestionCoordinator",
                                 "settingsCoordinator",
                             }));

    EXPECT_EQ(factory.settingsConfiguration, (SuggestionConfiguration{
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
                                             }));
    EXPECT_EQ(fixture.environment->services().suggestionCoordinator->suggestionConfiguration(),
              factory.settingsConfiguration);
    EXPECT_EQ(factory.visualConfiguration, (VisualContextConfiguration{
                                               .snapshotDimension = 640,
                                               .maxImageDimension = 1100,
                                               .minRecognizedCharacterCount = 8,
                                               .maxRecognizedLines = 40,
                                               .maxRecognizedCharacters = 2000,
                                               .maxSummaryCharacters = 2000,
                                               .refreshIntervalSeconds = 4.0,
                                           }));
    ASSERT_TRUE(factory.extractor);
    EXPECT_EQ(factory.extractor->maxImageDimension, 1100);
    EXPECT_EQ(factory.extractor->maxRecognizedLines, 40);
    EXPECT_EQ(factory.extractor->maxRecognizedCharacters, 2000);
    EXPECT_EQ(factory.extractor->customWords, (std::vector<std::string>{"Quillora"}));
    EXPECT_EQ(factory.extractor->recognizer, fixture.desktop.recognizer);
    EXPECT_EQ(factory.cloudProviders, (std::vector{CloudSuggestionProvider::openAI, CloudSuggestionProvider::anthropic,
                                                   CloudSuggestionProvider::grok}));
    ASSERT_TRUE(factory.credentialCache);
    EXPECT_EQ(factory.credentialCache->timeToLive, 2.0);
    EXPECT_TRUE(factory.credentialCache->entries.empty());
    EXPECT_EQ(factory.recorderValues, (std::pair<size_t, double>{20, 4.0}));
    EXPECT_EQ(ActivationIndicatorController::fieldEdgeGap, 0);
    EXPECT_EQ(ActivationIndicatorController::screenInset, 2);
    EXPECT_EQ(factory.ignoredBundleIdentifier, "dev.quillora.app");
    EXPECT_EQ(factory.historyFolder, fixture.desktop.folder / "data" / "Quillora" / "History");

    // Only the personalization store follows the test harness into a suite of its own.
    EXPECT_EQ(factory.personalizationSuite, "QuilloraAppEnvironmentTests-4711");
    for (const auto& [service, domain] : factory.domains) {
        EXPECT_EQ(domain == &fixture.desktop.standard, service != "personalizationStore") << service;
    }
    EXPECT_EQ(fixture.environment->services().focusDebugOverlayController, nullptr);
}

TEST(QuilloraAppEnvironmentTest, ASuiteThatCannotBeMadeAndARunOutsideTheHarnessUseTheStandardDomain)
{
    struct Case {
        EnvironmentFixture::Launch launch;
        std::vector<std::string> suitesAskedFor;
    };
    auto cannotMake = underHarness();
    cannotMake.suitesCanBeMade = false;
    const std::vector<Case> cases{
        {cannotMake, {"QuilloraAppEnvironmentTests-4711"}},
        {EnvironmentFixture::Launch{}, {}},
    };
    for (const Case& testCase : cases) {
        EnvironmentFixture fixture(testCase.launch);
        fixture.build();
        EXPECT_EQ(fixture.suitesAskedFor, testCase.suitesAskedFor);
        EXPECT_EQ(fixture.factory->personalizationSuite, std::nullopt);
        EXPECT_EQ(fixture.factory->domains.at("personalizationStore"), &fixture.desktop.standard);
    }
}

TEST(QuilloraAppEnvironmentTest, OnlyTheExactDebugArgumentTurnsOnTheDebugServices)
{
    struct Case {
        std::vector<std::string> arguments;
        bool debug;
    };
    const std::vector<Case> cases{
        {{"quillora", "-quillora-debug"}, true},
        {{"quillora", "-quillora-debugger"}, false},
        {{"quillora"}, false},
    };
    for (const Case& testCase : cases) {
        auto launch = underHarness();
        launch.arguments = testCase.arguments;
        EnvironmentFixture fixture(launch);
        const QuilloraAppEnvironment::Services& services = fixture.build()->services();
        SCOPED_TRACE(testCase.arguments.back());
        EXPECT_EQ(services.focusModel->isDebugEnabled(), testCase.debug);
        EXPECT_EQ(services.suggestionCoordinator->predictionDiagnosticWriter() != nullptr, testCase.debug);
        EXPECT_EQ(services.focusDebugOverlayController != nullptr, testCase.debug);
    }
}

TEST(QuilloraAppEnvironmentTest, NoColorWithAnyValueGivesPlainOutput)
{
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(""), std::optional<std::string>("1"), std::optional<std::string>()}) {
        auto launch = underHarness();
        if (value) {
            launch.environment["NO_COLOR"] = *value;
        }
        EnvironmentFixture fixture(launch);
        EXPECT_EQ(fixture.build()->services().suggestionCoordinator->logger().colorizedOutput(), !value.has_value());
    }
}

TEST(QuilloraAppEnvironmentTest, TheOnDeviceEngineFollowsWhetherThePlatformHasAModel)
{
    {
        EnvironmentFixture fixture(underHarness());
        const auto engine = std::dynamic_pointer_cast<UnavailableSuggestionEngine>(
            fixture.build()->engineRouter()->engines().foundationModel);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->message(), FoundationModelAvailabilityService::unsupportedSystemMessage);
    }
    {
        EnvironmentFixture fixture(underHarness());
        fixture.factory->availabilityProvider = std::make_shared<UnsupportedFoundationModelAvailabilityProvider>(
            FoundationModelAvailabilityState::available());
        const auto engine = std::dynamic_pointer_cast<UnavailableSuggestionEngine>(
            fixture.build()->engineRouter()->engines().foundationModel);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->message(), "The system model is available.");
    }
    {
        EnvironmentFixture fixture(underHarness());
        const auto model = std::make_shared<platform::ScriptedOnDeviceLanguageModel>();
        const platform::OnDeviceLanguageModel::Install install(*model);
        EXPECT_NE(std::dynamic_pointer_cast<FoundationModelSuggestionEngine>(
                      fixture.build()->engineRouter()->engines().foundationModel),
                  nullptr);
        fixture.environment.reset();
        fixture.executor.runUntilIdle();
    }
}

TEST(QuilloraAppEnvironmentTest, ABundleWithoutIdentifierIgnoresNoApplication)
{
    auto launch = underHarness();
    launch.bundleIdentifier = std::nullopt;
    EnvironmentFixture fixture(launch);
    EXPECT_EQ(fixture.build()->services().focusModel->ignoredBundleIdentifier(), std::nullopt);
}

TEST(QuilloraAppEnvironmentTest, BothAcceptKeyHoldersHoldTheStoredShortcutsRightAfterConstruction)
{
    EnvironmentFixture fixture(underHarness());
    {
        platform::InMemoryUserDefaults& defaults = fixture.desktop.standard;
        SuggestionSettingsModel stored(defaults);
        stored.setAcceptanceShortcut(ShortcutType::word, keyCode::rightArrow, modifierFlag::control, "→");
        stored.setAcceptanceShortcut(ShortcutType::phrase, keyCode::space, modifierFlag::shift, "Space");
        stored.setAcceptanceShortcut(ShortcutType::full, keyCode::returnKey, modifierFlag::command, "Return");
    }
    fixture.build();
    for (const auto& [name, holder] : std::vector<std::pair<std::string, std::array<uint64_t, 6>>>{
             {"input monitor",
              {fixture.inputMonitor().wordAcceptanceKeyCode, fixture.inputMonitor().wordAcceptanceModifiers,
               fixture.inputMonitor().phraseAcceptanceKeyCode, fixture.inputMonitor().phraseAcceptanceModifiers,
               fixture.inputMonitor().fullAcceptanceKeyCode, fixture.inputMonitor().fullAcceptanceModifiers}},
             {"acceptance controller",
              {fixture.acceptance().wordAcceptanceKeyCode, fixture.acceptance().wordAcceptanceModifiers,
               fixture.acceptance().phraseAcceptanceKeyCode, fixture.acceptance().phraseAcceptanceModifiers,
               fixture.acceptance().fullAcceptanceKeyCode, fixture.acceptance().fullAcceptanceModifiers}},
         }) {
        EXPECT_EQ(holder, (std::array<uint64_t, 6>{keyCode::rightArrow, modifierFlag::control, keyCode::space,
                                                   modifierFlag::shift, keyCode::returnKey, modifierFlag::command}))
            << name;
    }
}

// The settings window's tabs reach the session's event taps, the installed applications, the
// credential store and the file chooser the environment was given.
TEST(QuilloraAppEnvironmentTest, TheSettingsViewGetsThePlatformObjectsItsTabsUse)
{
    EnvironmentFixture fixture(underHarness());
    fixture.build();
    ASSERT_TRUE(fixture.factory->makeSettingsView);
    const std::unique_ptr<platform::HostedView> hosted =
        fixture.factory->makeSettingsView(SettingsView::Services{}, {}, SettingsTab::apps);
    const auto* view = dynamic_cast<const SettingsView*>(hosted.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->initialSettingsTab(), SettingsTab::apps);
    EXPECT_EQ(view->eventTaps(), &fixture.desktop.sim.eventTaps);
    EXPECT_EQ(&view->applicationRegistry(), &fixture.desktop.applicationRegistry);
}

TEST(QuilloraAppEnvironmentTest, OnboardingClosuresHoldTheWelcomeCoordinatorWeakly)
{
    EnvironmentFixture fixture(underHarness());
    fixture.build();
    const std::function<bool()> isOnboardingCompleted = fixture.factory->isOnboardingCompleted;
    const std::function<void()> onShowWelcome = fixture.factory->onShowWelcome;
    EXPECT_FALSE(isOnboardingCompleted()) << "the key was never written";
    fixture.desktop.standard.set("onboardingCompleted", platform::UserDefaultsValue(true));
    EXPECT_TRUE(isOnboardingCompleted());
    fixture.desktop.standard.set("onboardingCompleted", platform::UserDefaultsValue(false));

    const std::weak_ptr<WelcomeCoordinator> welcome = fixture.environment->services().welcomeCoordinator;
    fixture.environment.reset();
    fixture.executor.runUntilIdle();
    ASSERT_TRUE(welcome.expired());
    EXPECT_TRUE(isOnboardingCompleted());
    onShowWelcome();
    EXPECT_TRUE(fixture.desktop.windowSystem.windows().empty());
}

TEST(QuilloraAppEnvironmentTest, TheRecorderTrainsOnlyOnFieldsThatAllowIt)
{
    EnvironmentFixture fixture(underHarness());
    fixture.build();
    struct Case {
        std::string bundleIdentifier;
        bool isSecure;
        bool allowed;
    };
    for (const Case& testCase : std::vector<Case>{
             {"com.apple.TextEdit", false, true},
             {"com.apple.TextEdit", true, false},
             {"com.apple.Terminal", false, false},
         }) {
        FocusedInputContext context = testing::fieldContext("Dear team, the quarterly numbers");
        context.bundleIdentifier = testCase.bundleIdentifier;
        context.isSecure = testCase.isSecure;
        EXPECT_EQ(fixture.factory->trainingAllowed(context), testCase.allowed)
            << testCase.bundleIdentifier << (testCase.isSecure ? " secure" : "");
    }
}

TEST(QuilloraAppEnvironmentTest, TheCoordinatorIsConnectedToTheAcceptTapTheRouterAndTheRuntime)
{
    EnvironmentFixture fixture(underHarness());
    fixture.build();
    std::shared_ptr<SuggestionCoordinator> coordinator = fixture.environment->services().suggestionCoordinator;
    EXPECT_EQ(fixture.acceptance().suggestionCoordinator.lock(), coordinator);
    ASSERT_TRUE(fixture.factory->localRuntimeReleaseRequester);
    fixture.factory->localRuntimeReleaseRequester();

    // A refinement handed over from a worker thread is judged on the main executor: with no
    // suggestion for it, it is dropped and counted.
    fixture.settings().setSelectedEngine(SuggestionEngineKind::hybridLocalCloud);
    fixture.executor.runUntilIdle();
    const auto handler = fixture.environment->engineRouter()->onHybridRefinement;
    ASSERT_TRUE(handler);
    const auto deliverFromWorker = [&] {
        std::thread worker([&] { (void)handler(HybridSuggestionRefinement{.generation = 99}); });
        worker.join();
        fixture.executor.runUntilIdle();
    };
    deliverFromWorker();
    EXPECT_EQ(coordinator->latestPipelineDiagnostics.value().hybridRefinementDropCount, 1);

    // Neither callback keeps its target alive, and each does nothing once it is gone.
    const std::weak_ptr<SuggestionCoordinator> weakCoordinator = coordinator;
    const std::weak_ptr<LlamaRuntimeManager> weakRuntime = fixture.environment->runtimeManager();
    const std::function<void()> releaseRequester = fixture.factory->localRuntimeReleaseRequester;
    coordinator.reset();
    fixture.environment.reset();
    // Work the runtime had started on its threads lets go of it when it ends.
    fixture.executor.runUntil([&] { return weakCoordinator.expired() && weakRuntime.expired(); });
    ASSERT_TRUE(weakCoordinator.expired());
    ASSERT_TRUE(weakRuntime.expired());
    deliverFromWorker();
    releaseRequester();
}

TEST(QuilloraAppEnvironmentTest, TheFocusTrackerPollsAtTheIntervalThePowerSwitchesAllow)
{
    struct Case {
        int64_t milliseconds;
        bool lowPower;
        bool ultraLight;
        double seconds;
    };
    for (const Case& testCase : std::vector<Case>{
             {80, false, true, 0.18},
             {80, true, false, 0.12},
             {80, false, false, 0.08},
             {150, true, false, 0.15},
             {150, false, true, 0.18},
             {200, false, true, 0.2},
         }) {
        EnvironmentFixture fixture(underHarness());
        fixture.build();
        SuggestionSettingsModel& settings = fixture.settings();
        settings.focusPollIntervalMilliseconds.set(testCase.milliseconds);
        settings.setLowPowerModeEnabled(testCase.lowPower);
        settings.setUltraLightModeEnabled(testCase.ultraLight);
        EXPECT_DOUBLE_EQ(fixture.environment->services().focusModel->tracker().pollInterval, testCase.seconds)
            << testCase.milliseconds << " ms" << (testCase.lowPower ? ", low power" : "")
            << (testCase.ultraLight ? ", ultra-light" : "");
    }
}

TEST(QuilloraAppEnvironmentTest, TheRuntimeGetsEveryNewPowerPairWhileAnUnchangedIntervalLeavesTheTrackerAlone)
{
    EnvironmentFixture fixture(underHarness());
    fixture.build();
    SuggestionSettingsModel& settings = fixture.settings();
    FocusTracker& tracker = fixture.environment->services().focusModel->tracker();
    const LlamaRuntimeManager& runtime = *fixture.environment->runtimeManager();
    settings.setUltraLightModeEnabled(true);
    EXPECT_TRUE(runtime.ultraLightModeEnabled());
    // The tracker's own value, e.g. after it slowed down for a slow application: only a new
    // effective interval replaces it.
    tracker.pollInterval = 0.32;

    settings.setLowPowerModeEnabled(true);
    EXPECT_TRUE(runtime.lowPowerModeEnabled());
    EXPECT_TRUE(runtime.ultraLightModeEnabled());
    settings.focusPollIntervalMilliseconds.set(80);
    settings.setLowPowerModeEnabled(false);
    EXPECT_FALSE(runtime.lowPowerModeEnabled());
    EXPECT_DOUBLE_EQ(tracker.pollInterval, 0.32);

    settings.focusPollIntervalMilliseconds.set(250);
    EXPECT_DOUBLE_EQ(tracker.pollInterval, 0.25);
}

TEST(QuilloraAppEnvironmentTest, ChangingOneShortcutHalfRewritesItsThreeFieldsInBothHolders)
{
    EnvironmentFixture fixture(underHarness());
    fixture.build();
    InputMonitor& monitor = fixture.inputMonitor();
    SuggestionAcceptanceController& acceptance = fixture.acceptance();
    // Scribbled over, to see which fields a change rewrites.
    constexpr uint16_t scribbledKey = 0x7777;
    constexpr ModifierFlags scribbledModifiers = 0x4444;
    for (auto* holder :
         {&monitor.wordAcceptanceKeyCode, &monitor.phraseAcceptanceKeyCode, &monitor.fullAcceptanceKeyCode,
          &acceptance.wordAcceptanceKeyCode, &acceptance.phraseAcceptanceKeyCode, &acceptance.fullAcceptanceKeyCode}) {
        *holder = scribbledKey;
    }
    for (auto* holder : {&monitor.wordAcceptanceModifiers, &monitor.phraseAcceptanceModifiers,
                         &monitor.fullAcceptanceModifiers, &acceptance.wordAcceptanceModifiers,
                         &acceptance.phraseAcceptanceModifiers, &acceptance.fullAcceptanceModifiers}) {
        *holder = scribbledModifiers;
    }

    fixture.settings().fullAcceptanceKeyModifiers.set(modifierFlag::command);

    EXPECT_EQ(monitor.wordAcceptanceKeyCode, scribbledKey);
    EXPECT_EQ(monitor.wordAcceptanceModifiers, scribbledModifiers);
    EXPECT_EQ(monitor.phraseAcceptanceKeyCode, scribbledKey);
    EXPECT_EQ(monitor.phraseAcceptanceModifiers, modifierFlag::shift);
    EXPECT_EQ(monitor.fullAcceptanceKeyCode, keyCode::tab);
    EXPECT_EQ(monitor.fullAcceptanceModifiers, modifierFlag::command);
    EXPECT_EQ(acceptance.wordAcceptanceKeyCode, scribbledKey);
    EXPECT_EQ(acceptance.phraseAcceptanceModifiers, modifierFlag::shift);
    EXPECT_EQ(acceptance.fullAcceptanceKeyCode, keyCode::tab);
    EXPECT_EQ(acceptance.fullAcceptanceModifiers, modifierFlag::command);

    fixture.settings().phraseAcceptanceKeyCode.set(keyCode::space);
    EXPECT_EQ(monitor.wordAcceptanceKeyCode, keyCode::tab);
    EXPECT_EQ(monitor.wordAcceptanceModifiers, 0U);
    EXPECT_EQ(monitor.phraseAcceptanceKeyCode, keyCode::space);
    EXPECT_EQ(acceptance.phraseAcceptanceKeyCode, keyCode::space);
}

TEST(QuilloraAppEnvironmentTest, AutomaticLowPowerModeIsEvaluatedWithItsNewValueOutsideTheTestHarnessOnly)
{
    struct Case {
        EnvironmentFixture::Launch launch;
        bool activeAfterSwitchingOn;
    };
    for (const Case& testCase : std::vector<Case>{{EnvironmentFixture::Launch{}, true}, {underHarness(), false}}) {
        EnvironmentFixture fixture(testCase.launch);
        SuggestionSettingsModel(fixture.desktop.standard).setAutomaticLowPowerModeEnabled(false);
        fixture.desktop.sim.powerState.setLowPowerModeEnabled(true);
        fixture.build();
        SuggestionSettingsModel& settings = fixture.settings();
        ASSERT_FALSE(settings.isAutomaticLowPowerModeActive.value());
        settings.setAutomaticLowPowerModeEnabled(true);
        EXPECT_EQ(settings.isAutomaticLowPowerModeActive.value(), testCase.activeAfterSwitchingOn)
            << (fixture.environment->isRunningTests() ? "under the harness" : "outside it");
    }
}

TEST(QuilloraAppEnvironmentTest, TheEndOfConstructionEvaluatesThePowerConditionsOutsideTheTestHarness)
{
    for (const bool underTests : {false, true}) {
        EnvironmentFixture fixture(underTests ? underHarness() : EnvironmentFixture::Launch{});
        SuggestionSettingsModel(fixture.desktop.standard).setAutomaticLowPowerModeEnabled(true);
        fixture.desktop.sim.powerState.setLowPowerModeEnabled(true);
        fixture.build();
        EXPECT_EQ(fixture.settings().isAutomaticLowPowerModeActive.value(), !underTests);
        // The monitor follows the power state from now on, but only once started.
        fixture.desktop.sim.powerState.setLowPowerModeEnabled(false);
        fixture.executor.runUntilIdle();
        EXPECT_FALSE(fixture.settings().isAutomaticLowPowerModeActive.value());
        fixture.desktop.sim.powerState.setLowPowerModeEnabled(true);
        fixture.executor.runUntilIdle();
        EXPECT_EQ(fixture.settings().isAutomaticLowPowerModeActive.value(), !underTests);
    }
}

TEST(QuilloraAppEnvironmentTest, TheAcceptKeysAreHeldWhileGhostTextShowsAndFollowTheSettings)
{
    EnvironmentFixture fixture(underHarness());
    fixture.build();
    SuggestionCoordinator& coordinator = *fixture.environment->services().suggestionCoordinator;
    EXPECT_TRUE(fixture.desktop.sim.eventTaps.heldKeyChords().empty());
    coordinator.overlayState.set(OverlayState::visible("fox", {}));
    EXPECT_EQ(fixture.desktop.sim.eventTaps.heldKeyChords(), (std::set{tab, shiftTab, ctrlTab}));
    fixture.settings().setAcceptanceShortcut(ShortcutType::full, keyCode::space, modifierFlag::control, "Space");
    fixture.executor.runUntilIdle();
    EXPECT_EQ(fixture.desktop.sim.eventTaps.heldKeyChords(), (std::set{tab, shiftTab, controlSpace}));

    // The hold ends with the environment.
    fixture.environment.reset();
    fixture.executor.runUntilIdle();
    EXPECT_TRUE(fixture.desktop.sim.eventTaps.heldKeyChords().empty());
}

TEST(QuilloraAppEnvironmentTest, TheReleaseRequesterLetsGoOfAStartingLocalModel)
{
    EnvironmentFixture fixture(underHarness());
    const std::filesystem::path models = fixture.desktop.folder / "xdg-data" / "Quillora" / "LlamaRuntime";
    std::filesystem::create_directories(models);
    std::ofstream(models / "local.gguf", std::ios::binary) << "GGUF";
    std::filesystem::resize_file(models / "local.gguf", 64);
    fixture.factory->runtimeCore = testing::ScriptedLlamaRuntimeCore::create();
    fixture.build();
    LlamaRuntimeManager& runtime = *fixture.environment->runtimeManager();
    const foundation::Task<PreparedLlamaRuntime> started = runtime.startRuntime();
    fixture.executor.runUntilIdle();
    ASSERT_TRUE(runtime.isStartingUp());

    fixture.factory->localRuntimeReleaseRequester();
    EXPECT_FALSE(runtime.isStartingUp());
    EXPECT_EQ(runtime.diagnostics().value().lastLoadStatus,
              "Released: the selected engine does not use the local model");
}
}  // namespace
}  // namespace quillora
