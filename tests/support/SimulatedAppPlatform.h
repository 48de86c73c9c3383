#pragma once

#include <memory>
#include <string>

#include "app/SimulatedAppDesktop.h"
#include "app/composition/AppDelegate.h"
#include "app/composition/AppPlatformServices.h"
#include "app/composition/QuilloraApp.h"
#include "app/composition/QuilloraAppEnvironment.h"
#include "core/PowerSourceMonitor.h"
#include "foundation/MainExecutor.h"
#include "foundation/ProcessInfo.h"
#include "platform/sim/InMemoryClickThroughPanels.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/ScriptedApplicationRegistry.h"
#include "platform/sim/ScriptedFileChooser.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedLanguageRecognizer.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "platform/sim/ScriptedSpellChecker.h"
#include "platform/sim/ScriptedTextMeasurer.h"
#include "platform/sim/ScriptedTextRecognizer.h"
#include "platform/sim/SimulatedApplicationObject.h"
#include "platform/sim/SimulatedWindowSystem.h"
#include "platform/sim/WorkspaceApplicationInstances.h"
#include "support/ScriptedDownloadSession.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"

namespace quillora::testing {

// The application's platform on the simulated desktop for a test that builds the application
// environment in-process: the standard fixture applications with every access granted, the
// process-wide services installed for its life, in-memory panels, windows and application
// object, and the user's folders in a temporary folder. Build it after the main executor is
// installed.
struct SimulatedAppPlatform {
    explicit SimulatedAppPlatform(foundation::MainExecutor& executor)
        : executor(executor), sim(executor, measurer, true)
    {
    }

    // The environment's inputs for the current process information, as the program's own copy
    // "dev.quillora.app".
    QuilloraAppEnvironment::Inputs environmentInputs()
    {
        platform::ApplicationBundle bundle;
        bundle.bundleIdentifier = "dev.quillora.app";
        return {.processInfo = foundation::ProcessInfo::current(),
                .processIdentifier = 4711,
                .bundle = bundle,
                .executor = executor,
                .dataFolder = folder / "data",
                .platform = services()};
    }

    // What the program gives the application: this platform's copies for the guard, and a
    // delegate over an environment built on this platform.
    QuilloraApp::Dependencies appDependencies()
    {
        const platform::ApplicationBundle bundle = environmentInputs().bundle;
        return {.guard = {.instances = instances},
                .makeDelegate =
                    [this, bundle] {
                        return AppDelegate::create(
                            QuilloraAppEnvironment::create(environmentInputs()),
                            {.guard = {.instances = instances}, .application = &application, .bundle = bundle});
                    },
                .bundle = bundle};
    }

    AppPlatformServices services()
    {
        return AppPlatformServices{
            .standardUserDefaults = standard,
            .makeSuite = [](const std::string&) -> std::unique_ptr<platform::UserDefaults> {
                return std::make_unique<platform::InMemoryUserDefaults>();
            },
            .keychain = sim.keychain,
            .accessibility = sim.accessibility,
            .eventTaps = sim.eventTaps,
            .syntheticEvents = sim.syntheticEvents,
            .workspace = sim.workspace,
            .windowList = sim.windowList,
            .screens = sim.screens,
            .screenCapture = sim.screenCapture,
            .keyboardInputSources = sim.inputSources,
            .pasteboard = sim.pasteboard,
            .panels = panels,
            .textMeasurer = measurer,
            .windowSystem = windowSystemOverride != nullptr ? *windowSystemOverride
                                                            : static_cast<platform::WindowSystem&>(windowSystem),
            .application = application,
            .alerts = alerts,
            .urlOpener = urlOpener,
            .makePermissionOverlayWindow = {},
            .powerState = sim.powerState,
            .memoryPressureSource = sim.memoryPressure,
            .loginItems = sim.loginItems,
            .softwareUpdater = sim.updater,
            .textRecognizer = recognizer,
            .urlSession = urlSession,
            .downloadSessionMaker =
                downloadSessionMakerOverride ? downloadSessionMakerOverride :
                [this](const platform::URLSessionConfiguration&,
                       std::shared_ptr<platform::URLSessionDownloadDelegate>) {
                    return std::make_shared<ScriptedDownloadSession>(folder.path() / "downloads");
                },
            .applicationRegistry = &applicationRegistry,
            .fileChooser = &fileChooser,
        };
    }

    foundation::MainExecutor& executor;
    TemporaryDirectory folder;
    // Nothing reaches the user's own folders.
    ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", (folder / "xdg-data").string()};
    ScopedEnvironmentVariable configHome{"XDG_CONFIG_HOME", (folder / "xdg-config").string()};
    platform::ScriptedTextMeasurer measurer;
    platform::TextMeasurer::Install measurerInstall{measurer};
    platform::ScriptedSpellChecker spellChecker;
    platform::SpellChecker::Install spellCheckerInstall{spellChecker};
    platform::ScriptedLanguageRecognizer languageRecognizer;
    platform::LanguageRecognizer::Install languageRecognizerInstall{languageRecognizer};
    platform::ScriptedHardwareInfo hardware;
    platform::HardwareInfo::Install hardwareInstall{hardware};
    SimulatedAppDesktop sim;
    platform::PowerState::Install powerInstall{sim.powerState};
    PowerSourceMonitor::Install powerSourceInstall{sim.powerState, sim.workspace};
    platform::InMemoryUserDefaults standard;
    platform::InMemoryClickThroughPanels panels{measurer};
    platform::SimulatedWindowSystem windowSystem{sim.screens};
    // Another window system for the application's windows (real Qt windows), when set before
    // the environment is built.
    platform::WindowSystem* windowSystemOverride = nullptr;
    // Another maker of the model downloads' sessions, when set before the environment is built.
    platform::URLSessionMaker downloadSessionMakerOverride;
    platform::SimulatedApplicationObject application;
    std::shared_ptr<platform::ScriptedModalAlerts> alerts = std::make_shared<platform::ScriptedModalAlerts>();
    platform::RecordingUrlOpener urlOpener;
    platform::ScriptedApplicationRegistry applicationRegistry;
    platform::ScriptedFileChooser fileChooser;
    std::shared_ptr<platform::ScriptedTextRecognizer> recognizer = std::make_shared<platform::ScriptedTextRecognizer>();
    ScriptedDownloadSession urlSession{folder.path() / "session"};
    // The running copies of applications, as the workspace lists them.
    platform::WorkspaceApplicationInstances instances{sim.workspace};
};

}  // namespace quillora::testing
