#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/AppUpdateManager.h"
#include "app/LaunchAtLoginService.h"
#include "app/PermissionManager.h"
#include "core/SecureCredentialStore.h"
#include "core/SuggestionSettingsModel.h"
#include "focus/CalendarAccessibilityCaptureGuard.h"
#include "focus/FocusTrackingModel.h"
#include "personalization/CompletionStatisticsStore.h"
#include "personalization/EncryptedWritingHistoryStore.h"
#include "personalization/LocalPersonalizationStore.h"
#include "platform/sim/InMemoryDesktopAppearance.h"
#include "platform/sim/InMemoryKeychain.h"
#include "platform/sim/InMemoryLoginItems.h"
#include "platform/sim/RecordingWindowAppearance.h"
#include "platform/sim/ScriptedApplicationRegistry.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "platform/sim/ScriptedSoftwareUpdater.h"
#include "platform/sim/SimulatedApplicationObject.h"
#include "platform/sim/SimulatedScreenCapture.h"
#include "settings/SettingsView.h"
#include "support/CallJournal.h"
#include "support/RecordingUserDefaults.h"
#include "support/SimulatedDesktopFixture.h"

namespace quillora::testing {

// Login items whose status reads are journalled as "loginItems.status".
class JournalingLoginItems final : public platform::LoginItems {
public:
    explicit JournalingLoginItems(CallJournal& journal) : journal_(journal) {}
    platform::LoginItemStatus status() override
    {
        journal_.record("loginItems.status");
        return items.status();
    }
    void registerItem() override
    {
        journal_.record("loginItems.register");
        items.registerItem();
    }
    void unregisterItem() override
    {
        journal_.record("loginItems.unregister");
        items.unregisterItem();
    }

    platform::InMemoryLoginItems items;

private:
    CallJournal& journal_;
};

// A screen capture whose access checks are journalled as "screenCapture.access".
class JournalingScreenCapture final : public platform::ScreenCapture {
public:
    JournalingScreenCapture(CallJournal& journal, platform::WindowList& windows) : journal_(journal), capture(windows)
    {
    }
    bool hasScreenCaptureAccess() override
    {
        journal_.record("screenCapture.access");
        return capture.hasScreenCaptureAccess();
    }
    bool requestScreenCaptureAccess() override { return capture.requestScreenCaptureAccess(); }
    void shareableContent(platform::ShareableContentCompletion completion) override
    {
        capture.shareableContent(std::move(completion));
    }
    void captureImage(const platform::ShareableWindow& window, const foundation::Rect& sourceRect,
                      std::int64_t outputWidth, std::int64_t outputHeight,
                      platform::CaptureImageCompletion completion) override
    {
        capture.captureImage(window, sourceRect, outputWidth, outputHeight, std::move(completion));
    }

private:
    CallJournal& journal_;

public:
    platform::SimulatedScreenCapture capture;
};

// The settings window's services over the simulated desktop: the real settings store over
// recording user defaults, the real login-item service over in-memory login items, the real
// permission manager and update manager over their stand-ins, an in-memory desktop appearance,
// a recording window appearance installed as the shared one, and a bundle "dev.quillora.app"
// of version 1.4, build 27. The journal starts empty.
struct SettingsViewFixture {
    SettingsViewFixture();
    ~SettingsViewFixture();

    // The services of a settings view; each later tab adds its own.
    SettingsView::Services services() const;
    SettingsView::Platform platform();
    std::unique_ptr<SettingsView> makeView(SettingsTab initialTab = SettingsTab::general);

    static platform::ApplicationBundle testBundle();

    SimulatedDesktopFixture desktop;
    CallJournal journal;
    RecordingUserDefaults defaults;
    std::shared_ptr<SuggestionSettingsModel> settings = std::make_shared<SuggestionSettingsModel>(defaults);
    JournalingLoginItems loginItems{journal};
    std::shared_ptr<LaunchAtLoginService> launchAtLogin;
    JournalingScreenCapture screenCapture{journal, desktop.windowList};
    platform::InMemoryUserDefaults standardDefaults;
    std::shared_ptr<PermissionManager> permissionManager;
    platform::ScriptedSoftwareUpdater updater;
    platform::SimulatedApplicationObject application;
    platform::ScriptedModalAlerts alerts;
    std::shared_ptr<AppUpdateManager> updateManager;
    platform::InMemoryDesktopAppearance appearance;

    // The personalization and writing-history stores, sealed with keys kept in an in-memory
    // keychain; the history in a temporary folder removed at the end.
    platform::InMemoryKeychain keychain;
    RecordingUserDefaults credentialDefaults;
    SecureCredentialStore credentials{keychain, credentialDefaults};
    RecordingUserDefaults personalizationDefaults;
    RecordingUserDefaults historyDefaults;
    std::filesystem::path historyFolder;
    std::shared_ptr<LocalPersonalizationStore> personalization;
    std::shared_ptr<EncryptedWritingHistoryStore> writingHistory;
    // The focus model over the simulated desktop, not started, with this program's identifier
    // ignored as the application's own.
    CalendarAccessibilityCaptureGuard calendarGuard{desktop.eventTaps, desktop.workspace, desktop.accessibility};
    std::shared_ptr<FocusTrackingModel> focusModel;
    // The statistics store over in-memory defaults, counting days in Zurich.
    platform::InMemoryUserDefaults statisticsDefaults;
    std::shared_ptr<CompletionStatisticsStore> statistics = std::make_shared<CompletionStatisticsStore>(
        statisticsDefaults, foundation::Calendar::withTimeZone("Europe/Zurich").value());
    // The simulated desktop's installed applications.
    platform::ScriptedApplicationRegistry applicationRegistry;
    platform::RecordingWindowAppearance windowAppearance;
    platform::WindowAppearance::Install installWindowAppearance{windowAppearance};
};

}  // namespace quillora::testing
