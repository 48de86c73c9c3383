#include "support/SettingsViewFixture.h"

#include "foundation/Uuid.h"

namespace quillora::testing {

SettingsViewFixture::SettingsViewFixture()
{
    launchAtLogin = LaunchAtLoginService::create(loginItems, std::string("/opt/Quillora.AppImage"));
    permissionManager =
        PermissionManager::create({desktop.accessibility, desktop.eventTaps, screenCapture}, standardDefaults);
    updateManager = AppUpdateManager::create({.updater = updater,
                                              .application = application,
                                              .alerts = alerts,
                                              .bundle = testBundle(),
                                              .output = [](std::string_view) {}});
    historyFolder =
        std::filesystem::temp_directory_path() / ("quillora-settings-" + foundation::Uuid::random().uuidString());
    personalization = std::make_shared<LocalPersonalizationStore>(
        personalizationDefaults, LocalPersonalizationStore::makeEncryptionKeyProvider(credentials, true));
    writingHistory = std::make_shared<EncryptedWritingHistoryStore>(
        historyDefaults, EncryptedWritingHistoryStore::makeEncryptionKeyProvider(credentials), historyFolder);
    focusModel = FocusTrackingModel::create(
        FocusTracker::Desktop{
            .services = {desktop.accessibility, desktop.screens, desktop.measurer},
            .workspace = desktop.workspace,
            .permissionProvider = [] { return true; },
            .ignoredBundleIdentifier = testBundle().bundleIdentifier,
            .isOnBatteryProvider = [] { return false; },
            .calendarGuard = &calendarGuard,
            .isBrowserShellBacked = [](const platform::RunningApplication&) { return false; },
        },
        standardDefaults);
    desktop.executor.runUntilIdle();
    // The stores write their lists back once in the background: not part of what a test sees.
    personalization->flush();
    writingHistory->flush();
    personalizationDefaults.clearWrites();
    historyDefaults.clearWrites();
    journal.clear();
}

SettingsViewFixture::~SettingsViewFixture()
{
    writingHistory.reset();
    personalization.reset();
    std::error_code ignored;
    std::filesystem::remove_all(historyFolder, ignored);
}

SettingsView::Services SettingsViewFixture::services() const
{
    return {.appUpdateManager = updateManager,
            .launchAtLoginService = launchAtLogin,
            .permissionManager = permissionManager,
            .focusModel = focusModel,
            .suggestionSettings = settings,
            .personalizationStore = personalization,
            .completionStatisticsStore = statistics,
            .writingHistoryStore = writingHistory};
}

SettingsView::Platform SettingsViewFixture::platform()
{
    return {.desktopAppearance = &appearance,
            .bundle = testBundle(),
            .eventTaps = &desktop.eventTaps,
            .applicationRegistry = &applicationRegistry};
}

std::unique_ptr<SettingsView> SettingsViewFixture::makeView(SettingsTab initialTab)
{
    return std::make_unique<SettingsView>(services(), initialTab, platform());
}

platform::ApplicationBundle SettingsViewFixture::testBundle()
{
    platform::ApplicationBundle bundle;
    bundle.bundleIdentifier = "dev.quillora.app";
    bundle.infoDictionary.emplace("CFBundleShortVersionString", std::string("1.4"));
    bundle.infoDictionary.emplace("CFBundleVersion", std::string("27"));
    bundle.infoDictionary.emplace(std::string(platform::ApplicationBundle::releaseNotesBaseURLKey),
                                  std::string("https://updates.example.com/release-notes"));
    return bundle;
}

}  // namespace quillora::testing
