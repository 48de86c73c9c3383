#include "app/composition/AppDelegate.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppUpdateManager.h"
#include "app/PermissionManager.h"
#include "app/composition/SettingsCoordinator.h"
#include "app/composition/WelcomeCoordinator.h"
#include "core/SecureCredentialStore.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "foundation/ProcessInfo.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "menubar/guidance/PermissionGuidanceController.h"
#include "overlay/ActivationIndicatorController.h"
#include "overlay/FocusDebugOverlayController.h"
#include "platform/sim/InMemoryClickThroughPanels.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedMemoryPressureSource.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "platform/sim/ScriptedPowerState.h"
#include "platform/sim/ScriptedSoftwareUpdater.h"
#include "platform/sim/SimulatedApplicationObject.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "platform/sim/SimulatedWindowSystem.h"
#include "support/RecordingPermissionOverlayWindows.h"
#include "support/ScenarioApplicationFixture.h"
#include "support/ScriptedLlamaRuntimeCore.h"
#include "support/TestModelBuilder.h"

namespace quillora {
namespace {

using testing::ScriptedLlamaRuntimeCore;

// The other copies of the application: one older copy, and what the guard did with it.
struct RecordingInstances final : platform::ApplicationInstances {
    std::vector<platform::ApplicationInstance> runningInstances() override
    {
        journal.push_back("list");
        return {{.bundleIdentifier = "dev.quillora.app", .processIdentifier = 4711}};
    }
    bool terminate(const platform::ApplicationInstance&) override
    {
        journal.push_back("terminate");
        return true;
    }
    bool forceTerminate(const platform::ApplicationInstance&) override
    {
        journal.push_back("force");
        return true;
    }
    std::vector<std::string> journal;
};

// The delegate over real services on the simulated desktop, with TextEdit's text area
// focused: the permission manager reads the simulated grants (trust and listen-event access
// granted), the input monitor reads Input Monitoring through it, the local runtime runs on a
// scripted core with one installed model, and the windows open in the simulated window
// system. The suggestion coordinator and the focus model are the scenario fixture's.
struct DelegateWorld : testing::ScenarioApplicationFixture {
    struct Options {
        bool debugOverlay = false;
        bool underHarness = false;
    };

    explicit DelegateWorld(Options options)
        : ScenarioApplicationFixture({}),
          process(options.underHarness ? foundation::ProcessInfo({{"QUILLORA_TEST_HARNESS", "1"}}, {"quillora"})
                                       : foundation::ProcessInfo({}, {"quillora", "-quillora-debug"}))
    {
        accessibility.setTrusted(true);
        eventTaps.setListenEventAccess(true);
        std::ofstream(models / "tiny.gguf", std::ios::binary) << "GGUF";
        std::filesystem::resize_file(models / "tiny.gguf", 64);
        LlamaRuntimeConfiguration configuration;
        configuration.runtimeDirectoryPath = models.path().string();
        runtimeManager = LlamaRuntimeManager::create(configuration, BundledRuntimeLocator{}, pressure, core,
                                                     [this](std::counting_semaphore<>& signal, double timeout) {
                                                         shutdownWaits.push_back(timeout);
                                                         // An unload that never ends: the whole timeout passes.
                                                         if (!signal.try_acquire()) {
                                                             executor.passTime(timeout);
                                                         }
                                                     });

        AppDelegate::Services services;
        services.permissionManager = PermissionManager::create({accessibility, eventTaps, screenCapture}, userDefaults);
        services.runtimeModel = RuntimeBootstrapModel::create(runtimeManager, userDefaults, alerts);
        services.modelDownloadManager =
            ModelDownloadManager::create([](auto&&...) -> std::shared_ptr<platform::URLSession> { return nullptr; },
                                         {.runtimeDirectory = models.path()});
        services.focusModel = focus;
        services.inputMonitor = InputMonitor::create(
            eventTaps,
            [permissions = std::weak_ptr<PermissionManager>(services.permissionManager)] {
                const auto strong = permissions.lock();
                return strong && strong->inputMonitoringGranted();
            },
            suppression);
        services.appUpdateManager =
            AppUpdateManager::create({.updater = updater,
                                      .application = application,
                                      .alerts = *alerts,
                                      .bundle = {},
                                      .output = [this](std::string_view line) { updateLines.emplace_back(line); }});
        services.permissionGuidanceController = PermissionGuidanceController::create(
            services.permissionManager,
            {accessibility, eventTaps, screenCapture, workspace, windowList, screens, urls, overlayWindows.factory()},
            PermissionHostApp{"Quillora", "file:///opt/Quillora.AppImage", {"WelcomeAppIcon", {48, 48}}});
        services.suggestionSettings = settings;
        services.foundationModelAvailabilityService = FoundationModelAvailabilityService::make();
        services.suggestionCoordinator = coordinator;
        services.welcomeCoordinator = WelcomeCoordinator::create(
            {.permissionManager = services.permissionManager,
             .permissionGuidanceController = services.permissionGuidanceController},
            {.windowSystem = windows, .application = application, .userDefaults = userDefaults});
        services.settingsCoordinator = SettingsCoordinator::create({}, {.windowSystem = windows,
                                                                        .application = application,
                                                                        .onShowWelcome = [] {},
                                                                        .isOnboardingCompleted = [] { return true; }});
        services.activationIndicatorController = std::make_shared<ActivationIndicatorController>(panels, screens);
        if (options.debugOverlay) {
            services.focusDebugOverlayController = std::make_shared<FocusDebugOverlayController>(panels, screens);
        }
        delegate = AppDelegate::create(
            services, credentials,
            {.guard = {.instances = instances, .sleep = [](double) {}, .output = [](std::string_view) {}},
             .application = &application,
             .bundle = {.bundleIdentifier = "dev.quillora.app"}});
    }

    ~DelegateWorld()
    {
        delegate.reset();
        executor.discardPendingWork();
    }

    const AppDelegate::Services& s() const { return delegate->services(); }
    bool indicatorShown() const { return s().activationIndicatorController->isVisible(); }
    void completeOnboarding() { userDefaults.set(WelcomeCoordinator::onboardingCompletedKey, true); }
    bool runtimeStarting() const { return s().runtimeModel->runtimeTask().has_value(); }

    foundation::ProcessInfo::Override process;
    platform::ScriptedHardwareInfo hardware;
    platform::HardwareInfo::Install hardwareInstall{hardware};
    platform::ScriptedPowerState power;
    platform::PowerState::Install powerInstall{power};
    platform::SimulatedScreenCapture screenCapture{windowList};
    platform::InMemoryClickThroughPanels panels{measurer};
    platform::SimulatedWindowSystem windows{screens};
    platform::SimulatedApplicationObject application;
    platform::ScriptedSoftwareUpdater updater;
    platform::RecordingUrlOpener urls;
    testing::RecordingPermissionOverlayWindows overlayWindows;
    platform::ScriptedMemoryPressureSource pressure;
    std::shared_ptr<platform::ScriptedModalAlerts> alerts = std::make_shared<platform::ScriptedModalAlerts>();
    platform::InMemoryKeychain keychain;
    std::shared_ptr<SecureCredentialStore> credentials = std::make_shared<SecureCredentialStore>(
        keychain, userDefaults, [] { return std::optional<std::string>("device"); });
    testing::TemporaryDirectory models;
    std::shared_ptr<ScriptedLlamaRuntimeCore> core = ScriptedLlamaRuntimeCore::create();
    std::shared_ptr<LlamaRuntimeManager> runtimeManager;
    RecordingInstances instances;
    std::vector<double> shutdownWaits;
    std::vector<std::string> updateLines;
    std::shared_ptr<AppDelegate> delegate;
};

std::shared_ptr<platform::SimulatedWindow> openWindow(const DelegateWorld& world, std::string_view title)
{
    for (const auto& window : world.windows.openWindows()) {
        if (window->configuration().title == title) {
            return window;
        }
    }
    return nullptr;
}

FocusSnapshot fieldSnapshot()
{
    return {.bundleIdentifier = "com.apple.TextEdit",
            .capability = FocusCapability::supported(),
            .context = FocusedInputSnapshot{.caretRect = {120, 300, 2, 18},
                                            .inputFrameRect = foundation::Rect{100, 280, 400, 60}}};
}

TEST(AppDelegateTest, TheInputMonitoringGrantReconcilesTheTapFromCreationOn)
{
    for (const bool underHarness : {true, false}) {
        DelegateWorld world({.underHarness = underHarness});
        // Created with the grant: the tap exists before launching.
        EXPECT_TRUE(world.s().inputMonitor->hasEventTap()) << underHarness;

        world.eventTaps.setListenEventAccess(false);
        world.s().permissionManager->refresh();
        EXPECT_FALSE(world.s().inputMonitor->hasEventTap());

        world.eventTaps.setListenEventAccess(true);
        world.s().permissionManager->refresh();
        EXPECT_TRUE(world.s().inputMonitor->hasEventTap());
    }
}

TEST(AppDelegateTest, OnlyASwitchToALocalEngineStartsTheRuntime)
{
    using Engine = SuggestionEngineKind;
    struct Case {
        Engine from;
        Engine to;
        bool starts;
    };
    const std::vector<Case> cases{
        {Engine::openAICloud, Engine::llamaOpenSource, true},
        {Engine::anthropicCloud, Engine::hybridLocalCloud, true},
        {Engine::openAICloud, Engine::grokCloud, false},
        {Engine::llamaOpenSource, Engine::llamaOpenSource, false},
        {Engine::hybridLocalCloud, Engine::anthropicCloud, false},
    };
    for (const Case& example : cases) {
        DelegateWorld world({});
        // The engine current at connection starts nothing.
        EXPECT_FALSE(world.runtimeStarting());
        world.settings->setSelectedEngine(example.from);
        world.s().runtimeModel->cancelRuntimeTask();
        world.settings->setSelectedEngine(example.to);
        EXPECT_EQ(world.runtimeStarting(), example.starts)
            << toRawValue(example.from) << " to " << toRawValue(example.to);
    }
}

TEST(AppDelegateTest, AModelFolderChangeUnderAHostedEngineRelistsAndReloadsWithoutAStart)
{
    DelegateWorld world({});
    world.settings->setSelectedEngine(SuggestionEngineKind::openAICloud);
    std::ofstream(world.models / "second.gguf", std::ios::binary) << "GGUF";
    std::filesystem::resize_file(world.models / "second.gguf", 64);

    world.s().modelDownloadManager->onModelDirectoryChanged();
    world.executor.runUntilIdle();
    EXPECT_EQ(world.s().runtimeModel->availableModels().size(), 2u);
    EXPECT_FALSE(world.runtimeStarting());
    EXPECT_NE(world.core->pending(ScriptedLlamaRuntimeCore::Operation::load), nullptr);
}

TEST(AppDelegateTest, EveryFocusSnapshotAndStatusChangeRefreshesTheIndicator)
{
    DelegateWorld world({});
    world.focus->setSnapshot(fieldSnapshot());
    EXPECT_EQ(world.delegate->statusSummary(),
              (MenuBarStatus{MenuBarStatusKind::ready, "Ready. The model loads when needed."}));
    EXPECT_TRUE(world.indicatorShown());

    FocusSnapshot withoutInput = fieldSnapshot();
    withoutInput.context.reset();
    world.focus->setSnapshot(withoutInput);
    EXPECT_FALSE(world.indicatorShown());

    world.focus->setSnapshot(fieldSnapshot());
    ASSERT_TRUE(world.indicatorShown());
    // The new engine's summary, computed inside the handler.
    world.settings->setSelectedEngine(SuggestionEngineKind::openAICloud);
    EXPECT_EQ(world.delegate->statusSummary(),
              (MenuBarStatus{MenuBarStatusKind::needsAction,
                             "Add your OpenAI API key in Settings before using this cloud engine."}));
    EXPECT_FALSE(world.indicatorShown());
    world.settings->setSelectedEngine(SuggestionEngineKind::hybridLocalCloud);
    EXPECT_EQ(world.delegate->statusSummary().message,
              "Ready local-first. Add a cloud key to enable background refinement.");
    EXPECT_TRUE(world.indicatorShown());
    EXPECT_FALSE(world.delegate->hasSavedCloudKeyForSelectedEngine());
}

TEST(AppDelegateTest, TheDebugOverlayFollowsFocusPollsAndScreenContextOnlyWithTheDebugArgument)
{
    const FocusPollingEvent poll{.sequence = 7, .applicationName = "TextEdit"};
    {
        DelegateWorld world({});
        // No overlay: nothing is drawn for them.
        world.focus->setSnapshot(fieldSnapshot());
        world.focus->latestPollEvent.set(poll);
        world.coordinator->latestVisualContextText.set("Nearby text");
        for (const auto& panel : world.panels.panels()) {
            EXPECT_NE(panel->title, "Quillora focus debug");
        }
    }
    DelegateWorld world({.debugOverlay = true});
    FocusDebugOverlayController& overlay = *world.s().focusDebugOverlayController;
    world.focus->setSnapshot(fieldSnapshot());
    EXPECT_EQ(overlay.latestCaretRect(), fieldSnapshot().context->caretRect);
    world.focus->latestPollEvent.set(poll);
    EXPECT_EQ(overlay.latestPollEvent(), poll);
    world.coordinator->visualContextStatus.set(VisualContextStatus::ready());
    world.coordinator->latestVisualContextText.set("Café menu");
    EXPECT_EQ(overlay.latestVisualContextStatus(), VisualContextStatus::ready());
    EXPECT_EQ(overlay.latestVisualContextExcerptCharacterCount(), 9);

    FocusSnapshot withoutInput = fieldSnapshot();
    withoutInput.context.reset();
    world.focus->setSnapshot(withoutInput);
    EXPECT_EQ(overlay.latestCaretRect(), std::nullopt);
}

TEST(AppDelegateTest, UnderTheHarnessLaunchingTouchesNothing)
{
    DelegateWorld world({.underHarness = true});
    world.delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(world.instances.journal.empty());
    EXPECT_TRUE(world.application.journal().empty());
    EXPECT_FALSE(world.s().focusModel->isStarted());
    EXPECT_FALSE(world.runtimeStarting());
    EXPECT_EQ(world.updater.startCount(), 0);
    EXPECT_FALSE(world.s().appUpdateManager->isStarted());
    EXPECT_TRUE(world.windows.openWindows().empty());
}

TEST(AppDelegateTest, LaunchingStartsTheServicesAndOpensOnboardingOrTheReminder)
{
    struct Case {
        const char* name;
        bool onboardingCompleted;
        bool inputMonitoringGranted;
        bool reminderAlreadyOpen;
        std::vector<std::string> policies;
        bool welcome;
        int reminders;
    };
    const std::vector<Case> cases{
        {"onboarding incomplete", false, false, false, {"policy regular", "policy regular"}, true, 0},
        {"complete, permissions granted", true, true, false, {"policy accessory", "policy accessory"}, false, 0},
        {"complete, one missing", true, false, false, {"policy accessory", "policy accessory"}, false, 1},
        {"complete, one missing, reminder open", true, false, true, {"policy accessory", "policy accessory"}, false, 1},
    };
    for (const Case& example : cases) {
        DelegateWorld world({});
        if (example.onboardingCompleted) {
            world.completeOnboarding();
        }
        world.eventTaps.setListenEventAccess(example.inputMonitoringGranted);
        world.s().permissionManager->refresh();
        if (example.reminderAlreadyOpen) {
            world.s().welcomeCoordinator->showPermissionReminder();
        }
        world.delegate->applicationDidFinishLaunching();

        EXPECT_EQ(world.instances.journal, (std::vector<std::string>{"list", "terminate", "list", "force"}))
            << example.name;
        std::vector<std::string> policies;
        for (const std::string& entry : world.application.journal()) {
            if (entry.rfind("policy", 0) == 0) {
                policies.push_back(entry);
            }
        }
        EXPECT_EQ(policies, example.policies) << example.name;
        EXPECT_EQ(openWindow(world, WelcomeCoordinator::welcomeWindowTitle) != nullptr, example.welcome)
            << example.name;
        int reminders = 0;
        for (const auto& window : world.windows.openWindows()) {
            reminders += window->configuration().title == WelcomeCoordinator::reminderWindowTitle ? 1 : 0;
        }
        EXPECT_EQ(reminders, example.reminders) << example.name;

        EXPECT_TRUE(world.runtimeStarting()) << example.name;
        EXPECT_TRUE(world.s().focusModel->isStarted());
        EXPECT_EQ(world.s().inputMonitor->hasEventTap(), example.inputMonitoringGranted);
        ASSERT_FALSE(world.updateLines.empty());
        EXPECT_EQ(world.updateLines.back(),
                  "[AppUpdateManager] Updates not started because the updater configuration is incomplete.");
    }
}

TEST(AppDelegateTest, TerminationStopsEverythingAndWaitsForTheRuntimeAtMostTenSeconds)
{
    DelegateWorld world({.debugOverlay = true});
    world.completeOnboarding();
    world.delegate->applicationDidFinishLaunching();
    world.focus->setSnapshot(fieldSnapshot());
    ASSERT_TRUE(world.indicatorShown());
    ASSERT_TRUE(world.runtimeStarting());
    const double before = world.executor.uptime();

    world.delegate->applicationWillTerminate();
    EXPECT_FALSE(world.indicatorShown());
    EXPECT_EQ(world.s().focusDebugOverlayController->latestCaretRect(), std::nullopt);
    EXPECT_FALSE(world.s().suggestionCoordinator->acceptanceController()->isRunning());
    EXPECT_FALSE(world.s().inputMonitor->hasEventTap());
    EXPECT_FALSE(world.s().focusModel->isStarted());
    EXPECT_FALSE(world.runtimeStarting());
    EXPECT_EQ(world.shutdownWaits, std::vector<double>{10});
    EXPECT_DOUBLE_EQ(world.executor.uptime() - before, 10);
}

}  // namespace
}  // namespace quillora
