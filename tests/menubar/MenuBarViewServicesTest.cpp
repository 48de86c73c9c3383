#include <gtest/gtest.h>

#include <fstream>

#include "app/AppUpdateManager.h"
#include "app/PermissionManager.h"
#include "core/SecureCredentialStore.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "engines/UnsupportedFoundationModelAvailabilityProvider.h"
#include "foundation/URLComponents.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "menubar/MenuBarView.h"
#include "menubar/guidance/PermissionGuidanceController.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedMemoryPressureSource.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "platform/sim/ScriptedPowerState.h"
#include "platform/sim/ScriptedSoftwareUpdater.h"
#include "platform/sim/SimulatedApplicationObject.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "support/RecordingPermissionOverlayWindows.h"
#include "support/ScenarioApplicationFixture.h"
#include "support/ScriptedLlamaRuntimeCore.h"
#include "support/TestModelBuilder.h"

namespace quillora::testing {
namespace {

// The popover made from the application's own services on the simulated desktop, as the
// application entry makes it: nothing granted at first, one installed model, a configured
// updater, and the popup listed among the application's windows.
struct ApplicationPopoverFixture : ScenarioApplicationFixture {
    ApplicationPopoverFixture() : ScenarioApplicationFixture(Options{})
    {
        accessibility.setTrusted(false);
        eventTaps.setListenEventAccess(false);
        permissionManager->refresh();
        std::ofstream(models / "small.gguf", std::ios::binary) << "GGUF";
        std::filesystem::resize_file(models / "small.gguf", 64);
        LlamaRuntimeConfiguration configuration;
        configuration.runtimeDirectoryPath = models.path().string();
        runtimeManager = LlamaRuntimeManager::create(configuration, BundledRuntimeLocator{}, pressure, core);
        runtimeModel = RuntimeBootstrapModel::create(runtimeManager, userDefaults, alerts);
        platform::ApplicationBundle bundle;
        bundle.infoDictionary.emplace("SUFeedURL", std::string("https://updates.example.com/appcast.xml"));
        bundle.infoDictionary.emplace("SUPublicEDKey", std::string("uEqSC9mrmsK8ORvICTz6Rnd0gtdF2yCkYKz2/IaeKzI="));
        updates = AppUpdateManager::create(
            {.updater = updater, .application = application, .alerts = *alerts, .bundle = bundle, .output = [](auto) {
             }});
        application.setWindows({{7, "QuilloraStatusItemPopoverWindow", true}});
        view = std::make_unique<MenuBarView>(
            MenuBarView::Services{permissionManager, runtimeModel, downloads, focus, guidance, settings,
                                  FoundationModelAvailabilityService::make(
                                      std::make_shared<UnsupportedFoundationModelAvailabilityProvider>(
                                          FoundationModelAvailabilityState::unavailable("Not on this desktop."))),
                                  coordinator, updates, credentials},
            urls, [this] { ++settingsOpened; });
    }
    ~ApplicationPopoverFixture()
    {
        view.reset();
        runtimeModel.reset();
        runtimeManager.reset();
        executor.discardPendingWork();
    }

    platform::ScriptedPowerState power;
    platform::PowerState::Install powerInstall{power};
    platform::ScriptedHardwareInfo hardware;
    platform::HardwareInfo::Install hardwareInstall{hardware};
    TemporaryDirectory models;
    platform::SimulatedScreenCapture screenCapture{windowList};
    platform::InMemoryKeychain keychain;
    SecureCredentialStore credentials{keychain, userDefaults, [] { return std::string("device"); }};
    std::shared_ptr<PermissionManager> permissionManager =
        PermissionManager::create({accessibility, eventTaps, screenCapture}, userDefaults);
    platform::RecordingUrlOpener urls;
    RecordingPermissionOverlayWindows overlays;
    std::shared_ptr<PermissionGuidanceController> guidance = PermissionGuidanceController::create(
        permissionManager,
        {accessibility, eventTaps, screenCapture, workspace, windowList, screens, urls, overlays.factory()},
        PermissionHostApp{"Quillora", "file:///opt/Quillora.AppImage", {"WelcomeAppIcon", {48, 48}}});
    platform::ScriptedMemoryPressureSource pressure;
    std::shared_ptr<ScriptedLlamaRuntimeCore> core = ScriptedLlamaRuntimeCore::create();
    std::shared_ptr<platform::ScriptedModalAlerts> alerts = std::make_shared<platform::ScriptedModalAlerts>();
    std::shared_ptr<LlamaRuntimeManager> runtimeManager;
    std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
    std::shared_ptr<ModelDownloadManager> downloads =
        ModelDownloadManager::create([](auto&&...) -> std::shared_ptr<platform::URLSession> { return nullptr; },
                                     {.runtimeDirectory = models / "Runtime"});
    platform::ScriptedSoftwareUpdater updater;
    platform::SimulatedApplicationObject application;
    platform::ApplicationObject::Install applicationInstall{application};
    std::shared_ptr<AppUpdateManager> updates;
    std::unique_ptr<MenuBarView> view;
    int settingsOpened = 0;
};

TEST(MenuBarViewServicesTest, TheApplicationsServicesReachThePopoverAndItsActions)
{
    ApplicationPopoverFixture f;
    EXPECT_EQ(f.view->selectedModelDisplayName(), "small");
    EXPECT_EQ(f.view->compactMenuContent().missingPermission, QuilloraPermissionKind::accessibility);

    // A grant made a moment ago shows once the popover is presented, before the next poll.
    f.accessibility.setTrusted(true);
    f.view->refreshOnPresent();
    EXPECT_EQ(f.view->compactMenuContent().missingPermission, QuilloraPermissionKind::inputMonitoring);

    f.focus->latestExternalApplication.set(FocusedApplicationIdentity{"Mail", "com.apple.mail"});
    EXPECT_EQ(f.view->compactMenuContent().currentApp->application.bundleIdentifier, "com.apple.mail");
    f.coordinator->latestPipelineDiagnostics.set(SuggestionPipelineDiagnostics{.generationMilliseconds = 40});
    EXPECT_EQ(f.view->autocompleteTimingCard().summary, "gen 40ms");

    f.view->openSettings();
    EXPECT_EQ(f.settingsOpened, 1);
    f.view->openModelsFolder();
    EXPECT_EQ(f.urls.openedURLs(), std::vector<std::string>{foundation::fileURL((f.models / "Runtime").string())});

    // The guide takes the permission and the button's frame. This desktop runs no settings
    // program and its privacy links open nothing: the panel says the steps at once.
    f.urls.setAnswer(false);
    f.view->requestPermissionGuidance(QuilloraPermissionKind::inputMonitoring, foundation::Rect{40, 500, 44, 18});
    EXPECT_EQ(f.guidance->activePermission(), QuilloraPermissionKind::inputMonitoring);
    ASSERT_EQ(f.overlays.windows().size(), 1u);
    EXPECT_TRUE(f.overlays.windows()[0]->visible);
    EXPECT_EQ(f.overlays.windows()[0]->form, PermissionOverlayForm::steps);
    f.guidance->dismiss();
    f.urls.setAnswer(true);

    // The update check waits until the updater is ready, then closes the popup first.
    f.view->checkForUpdates();
    f.executor.advance(1);
    EXPECT_TRUE(f.application.journal().empty());
    f.updates->start();
    f.view->checkForUpdates();
    EXPECT_TRUE(f.application.journal().empty()) << "the check runs as a task after the action returned";
    f.executor.advance(1);
    EXPECT_EQ(f.application.journal().front(), "order out 7");
    EXPECT_EQ(f.updater.checkCount(), 1);

    f.view->quitApplication();
    EXPECT_TRUE(f.application.isTerminated());
}

}  // namespace
}  // namespace quillora::testing
