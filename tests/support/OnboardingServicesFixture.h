#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/PermissionManager.h"
#include "core/SuggestionSettingsModel.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "local_models/LlamaRuntimeManager.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "menubar/guidance/PermissionGuidanceController.h"
#include "menubar/onboarding/WelcomeView.h"
#include "platform/sim/InMemoryDesktopAppearance.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/RecordingUrlOpener.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedMemoryPressureSource.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "platform/sim/ScriptedPowerState.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "support/RecordingPermissionOverlayWindows.h"
#include "support/RecordingUserDefaults.h"
#include "support/ScriptedLlamaRuntimeCore.h"
#include "support/SimulatedDesktopFixture.h"
#include "support/TestModelBuilder.h"

namespace quillora::testing {

// The real services of onboarding over the simulated desktop: the permission manager with
// nothing granted and the guidance controller with recorded links and in-memory overlay windows
// (System Settings runs, not in front, with one window); the settings model over recorded
// defaults with the local engine selected; the on-device model available; a download manager
// over a catalogue of two small models in a folder of its own; and a runtime model whose model
// folder starts empty. Desktop appearance preferences are installed, both off.
struct OnboardingServicesFixture {
    // The two catalogue models: GGUF files of exactly this size.
    static constexpr int64_t catalogueModelSize = 64;
    static const std::string firstCatalogueModel;
    static const std::string secondCatalogueModel;

    OnboardingServicesFixture();
    ~OnboardingServicesFixture();
    OnboardingServicesFixture(const OnboardingServicesFixture&) = delete;
    OnboardingServicesFixture& operator=(const OnboardingServicesFixture&) = delete;

    // Sets the system's grant and lets the manager read it (as its own refresh would).
    void grant(QuilloraPermissionKind permission, bool granted);
    void setOnDeviceModelAvailable(bool available);
    // Places a GGUF file in the download folder (a catalogue model when named like one) and
    // lets the download manager look at its folder.
    void placeDownloadedModel(const std::string& filename);
    // Places a GGUF file of any name in the runtime's model folder, unseen until a refresh.
    void placeModelByHand(const std::string& filename);
    void settle() { desktop.executor.runUntilIdle(); }

    WelcomeView::Services services() const;

    SimulatedDesktopFixture desktop;
    platform::ScriptedPowerState power;
    platform::PowerState::Install powerInstall{power};
    platform::ScriptedHardwareInfo hardware;
    platform::HardwareInfo::Install hardwareInstall{hardware};
    platform::InMemoryDesktopAppearance appearance;
    platform::DesktopAppearance::Install appearanceInstall{appearance};
    platform::ScriptedMemoryPressureSource pressure;
    platform::SimulatedScreenCapture screenCapture{desktop.windowList};
    platform::InMemoryUserDefaults standardDefaults;
    RecordingUserDefaults settingsDefaults;
    platform::RecordingUrlOpener urls;
    RecordingPermissionOverlayWindows overlayWindows;
    TemporaryDirectory downloadFolder;
    TemporaryDirectory runtimeFolder;
    platform::ProcessIdentifier systemSettings = 0;
    std::shared_ptr<PermissionManager> permissionManager;
    std::shared_ptr<PermissionGuidanceController> guidance;
    std::shared_ptr<SuggestionSettingsModel> settings;
    std::shared_ptr<FoundationModelAvailabilityService> availability;
    std::shared_ptr<ModelDownloadManager> downloads;
    std::shared_ptr<ScriptedLlamaRuntimeCore> core = ScriptedLlamaRuntimeCore::create();
    std::shared_ptr<LlamaRuntimeManager> runtimeManager;
    std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
};

}  // namespace quillora::testing
