#include "support/OnboardingServicesFixture.h"

#include <fstream>

#include "engines/UnsupportedFoundationModelAvailabilityProvider.h"
#include "local_models/BundledRuntimeLocator.h"
#include "local_models/LlamaRuntimeConfiguration.h"

namespace quillora::testing {

namespace {

DownloadableRuntimeModel catalogueModel(const std::string& filename)
{
    DownloadableRuntimeModel model;
    model.filename = filename;
    model.displayName = filename.substr(0, filename.size() - 5);
    model.downloadURL = "https://models.invalid/" + filename;
    model.expectedSizeBytes = OnboardingServicesFixture::catalogueModelSize;
    return model;
}

void writeModelFile(const std::filesystem::path& path)
{
    std::ofstream(path, std::ios::binary) << "GGUF";
    std::filesystem::resize_file(path, static_cast<uintmax_t>(OnboardingServicesFixture::catalogueModelSize));
}

}  // namespace

const std::string OnboardingServicesFixture::firstCatalogueModel = "Compact-Base.Q4_K_M.gguf";
const std::string OnboardingServicesFixture::secondCatalogueModel = "Larger-Base.Q4_K_M.gguf";

OnboardingServicesFixture::OnboardingServicesFixture()
{
    desktop.accessibility.setTrusted(false);
    desktop.eventTaps.setListenEventAccess(false);
    screenCapture.setAccess(false);
    screenCapture.setGrantOnRequest(false);
    systemSettings = desktop.desktop.launch({.name = "System Settings",
                                             .bundleIdentifier = "com.apple.systempreferences",
                                             .bundleLocation = "/usr/bin/gnome-control-center"});
    desktop.desktop.addWindow(systemSettings, {.title = "Privacy", .frame = {100, 150, 900, 600}});
    desktop.desktop.activate(desktop.standard.textEdit.process);
    settle();
    permissionManager =
        PermissionManager::create({desktop.accessibility, desktop.eventTaps, screenCapture}, standardDefaults);
    guidance = PermissionGuidanceController::create(
        permissionManager,
        {desktop.accessibility, desktop.eventTaps, screenCapture, desktop.workspace, desktop.windowList,
         desktop.screens, urls, overlayWindows.factory()},
        PermissionHostApp{"Quillora", "file:///opt/Quillora.AppImage", {"WelcomeAppIcon", {48, 48}}});
    settings = std::make_shared<SuggestionSettingsModel>(settingsDefaults);
    settings->setSelectedEngine(SuggestionEngineKind::llamaOpenSource);
    availability =
        FoundationModelAvailabilityService::make(std::make_shared<UnsupportedFoundationModelAvailabilityProvider>(
            FoundationModelAvailabilityState::available()));
    downloads =
        ModelDownloadManager::create([](auto&&...) -> std::shared_ptr<platform::URLSession> { return nullptr; },
                                     {.runtimeDirectory = downloadFolder.path(),
                                      .catalog = std::vector<DownloadableRuntimeModel>{
                                          catalogueModel(firstCatalogueModel), catalogueModel(secondCatalogueModel)}});
    LlamaRuntimeConfiguration configuration;
    configuration.runtimeDirectoryPath = runtimeFolder.path().string();
    runtimeManager = LlamaRuntimeManager::create(configuration, BundledRuntimeLocator{}, pressure, core);
    runtimeModel = RuntimeBootstrapModel::create(runtimeManager, standardDefaults,
                                                 std::make_shared<platform::ScriptedModalAlerts>());
    settle();
}

OnboardingServicesFixture::~OnboardingServicesFixture()
{
    guidance->dismiss();
    runtimeModel.reset();
    runtimeManager.reset();
    desktop.executor.discardPendingWork();
}

void OnboardingServicesFixture::grant(QuilloraPermissionKind permission, bool granted)
{
    switch (permission) {
    case QuilloraPermissionKind::accessibility: desktop.accessibility.setTrusted(granted); break;
    case QuilloraPermissionKind::inputMonitoring: desktop.eventTaps.setListenEventAccess(granted); break;
    case QuilloraPermissionKind::screenRecording: screenCapture.setAccess(granted); break;
    }
    settle();
    permissionManager->refresh();
}

void OnboardingServicesFixture::setOnDeviceModelAvailable(bool available)
{
    availability->state.set(available ? FoundationModelAvailabilityState::available()
                                      : FoundationModelAvailabilityState::unavailable(
                                            FoundationModelAvailabilityService::unsupportedSystemMessage));
}

void OnboardingServicesFixture::placeDownloadedModel(const std::string& filename)
{
    writeModelFile(downloadFolder / filename);
    downloads->refreshModelStates();
}

void OnboardingServicesFixture::placeModelByHand(const std::string& filename)
{
    writeModelFile(runtimeFolder / filename);
}

WelcomeView::Services OnboardingServicesFixture::services() const
{
    return {.permissionManager = permissionManager,
            .permissionGuidanceController = guidance,
            .runtimeModel = runtimeModel,
            .modelDownloadManager = downloads,
            .suggestionSettings = settings,
            .foundationModelAvailabilityService = availability};
}

}  // namespace quillora::testing
