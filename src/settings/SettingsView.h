#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/CloudSuggestionProvider.h"
#include "core/RuntimeModelOption.h"
#include "core/SettingsTab.h"
#include "core/SuggestionEngineKind.h"
#include "engines/CloudConnectionTestResult.h"
#include "foundation/Published.h"
#include "foundation/Subscription.h"
#include "foundation/Task.h"
#include "foundation/WallTime.h"
#include "local_models/RuntimeHardwareProfile.h"
#include "personalization/CompletionStatisticsStore.h"
#include "platform/ApplicationBundle.h"
#include "platform/ModifierFlags.h"
#include "platform/WindowSystem.h"
#include "settings/frame/SettingsViewState.h"

namespace quillora {

namespace platform {
class ApplicationRegistry;
class DesktopAppearance;
class EventTaps;
class FileChooser;
class Pasteboard;
class UrlOpener;
class UserDefaults;
}  // namespace platform

struct ApplicationProfileRule;

class AppUpdateManager;
class EncryptedWritingHistoryStore;
class FocusTrackingModel;
class FoundationModelAvailabilityService;
class KeyringAccess;
class LaunchAtLoginService;
class LocalPersonalizationStore;
class ModelDownloadManager;
class PermissionManager;
class RuntimeBootstrapModel;
class SecureCredentialStore;
class SuggestionCoordinator;
class SuggestionSettingsModel;

// The first row of a tab's form: its symbol beside its title over its subtitle.
struct TabHeaderRow {
    std::string_view systemImage;
    std::string_view title;
    std::string_view subtitle;

    bool operator==(const TabHeaderRow&) const = default;
};

// The settings window's content, without its drawing: the services the tabs read and drive,
// the state the tabs share while the window is open, and the actions of the controls.
//
// Each tab's sections are pure functions from the view to what the section shows (in
// src/settings/tabs/); each control's action is a member of this class that calls the
// services and changes the view state. The widgets in src/settings/views/ render the one and
// forward to the other, and redraw on every publication of `viewState()` and of the services
// they read.
//
// Main thread only. Work that takes time runs as tasks on the main executor that hold the view
// weakly: one that ends after the view is gone changes nothing.
class SettingsView final : public platform::HostedView {
public:
    // The services of the settings window, in the order the window coordinator keeps them. A
    // missing one leaves the controls that use it inert.
    struct Services {
        std::shared_ptr<AppUpdateManager> appUpdateManager;
        std::shared_ptr<LaunchAtLoginService> launchAtLoginService;
        std::shared_ptr<PermissionManager> permissionManager;
        std::shared_ptr<FocusTrackingModel> focusModel;
        std::shared_ptr<SuggestionSettingsModel> suggestionSettings;
        std::shared_ptr<SuggestionCoordinator> suggestionCoordinator;
        std::shared_ptr<LocalPersonalizationStore> personalizationStore;
        std::shared_ptr<CompletionStatisticsStore> completionStatisticsStore;
        std::shared_ptr<EncryptedWritingHistoryStore> writingHistoryStore;
        std::shared_ptr<FoundationModelAvailabilityService> foundationModelAvailabilityService;
        std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
        std::shared_ptr<ModelDownloadManager> modelDownloadManager;
        std::shared_ptr<KeyringAccess> keyringAccess = nullptr;
    };

    // The operating system's objects the tabs reach, so that tests replace them; each one left
    // unset is the shared one of the program.
    struct Platform {
        // The desktop's colour scheme and accessibility preferences.
        platform::DesktopAppearance* desktopAppearance = nullptr;
        // The application's information entries (its version).
        std::optional<platform::ApplicationBundle> bundle;
        // The session's event taps, which find the accept shortcuts another program holds;
        // none leaves the shortcut rows without that notice.
        platform::EventTaps* eventTaps = nullptr;
        // The installed applications the Apps tab's picker searches.
        platform::ApplicationRegistry* applicationRegistry = nullptr;
        // The current date and time (the statistics' ranges end at it); unset is the main
        // executor's clock.
        std::function<foundation::WallTime()> wallClock;

        // The Models and Diagnostics tabs. Without a credential store and the standard user
        // defaults the key controls are inert; without an opener nothing is opened or
        // revealed; without a file chooser the upload panel never opens.
        SecureCredentialStore* credentialStore = nullptr;
        platform::UserDefaults* standardUserDefaults = nullptr;
        // One connection test of a provider; unset: the real one, which sends a request with
        // the stored key.
        std::function<foundation::Task<CloudConnectionTestResult>(CloudSuggestionProvider)> connectionTest;
        // The general pasteboard when unset.
        platform::Pasteboard* pasteboard = nullptr;
        platform::UrlOpener* urlOpener = nullptr;
        platform::FileChooser* fileChooser = nullptr;
        // RuntimeHardwareProfile::current when unset.
        std::function<RuntimeHardwareProfile()> hardwareProfile;
    };

    SettingsView(Services services, SettingsTab initialSettingsTab);
    SettingsView(Services services, SettingsTab initialSettingsTab, Platform platform);
    ~SettingsView() override;
    SettingsView(const SettingsView&) = delete;
    SettingsView& operator=(const SettingsView&) = delete;

    const Services& services() const { return services_; }
    SettingsTab initialSettingsTab() const { return initialSettingsTab_; }
    platform::DesktopAppearance& desktopAppearance() const;
    const platform::ApplicationBundle& bundle() const { return bundle_; }
    platform::EventTaps* eventTaps() const { return eventTaps_; }
    platform::ApplicationRegistry& applicationRegistry() const;
    foundation::WallTime now() const;

    // What the tabs share; every change is published.
    const SettingsViewState& state() const { return state_.value(); }
    const foundation::Published<SettingsViewState>& viewState() const { return state_; }
    // Changes the view state through `change`; publishes only when something changed.
    template <class Change>
    void updateState(Change&& change)
    {
        SettingsViewState next = state_.value();
        change(next);
        if (!(next == state_.value())) {
            state_.set(std::move(next));
        }
    }

    // The frame.
    SettingsTab selectedTab() const { return state().selectedSettingsTab; }
    // The sidebar's selection.
    void selectTab(SettingsTab tab);
    // Runs the on-screen steps the first time the view comes on screen, and nothing on later
    // showings: the tab the user left stays selected when the window comes forward again.
    void viewDidAppear();
    bool hasAppeared() const { return hasAppeared_; }

    // The release-notes sheet, shown while `isShowingChangelog` holds.
    void showChangelog();
    void dismissChangelog();
    // The address of the running version's release notes; empty without an update manager.
    std::string changelogURL() const;

    // The "Check for Updates" button.
    foundation::Task<void> startManualUpdateCheck();

    // The accept-shortcut rows. At most one row records at a time; storing or resetting a
    // shortcut ends any recording and finds again which stored chords another program holds.
    void beginShortcutRecording(ShortcutType type);
    void applyRecordedShortcut(ShortcutType type, std::uint16_t keyCode, ModifierFlags modifiers,
                               std::string_view label);
    void cancelShortcutRecording();
    void resetAcceptanceShortcut(ShortcutType type);
    // Asks the event taps which of the three stored chords another program holds; holds none.
    void probeAcceptanceShortcuts();

    // The dictionary form's "Add Dictionary Entry": the three texts as typed go to the store and
    // the form is emptied, whatever the store made of them.
    void addDictionaryEntry();
    // The keyring notice's action: the desktop asks the user to unlock or create the keyring.
    void openKeyring();
    // The Apps tab.
    void removeDisabledApplication(const std::string& bundleIdentifier);
    // The focused application other than this program, as (name, bundle identifier).
    std::optional<std::pair<std::string, std::string>> currentProfileApplication() const;
    void useCurrentApplication(const std::string& name, const std::string& bundleIdentifier);
    void loadApplicationProfileEditor(const ApplicationProfileRule& rule);
    void saveApplicationProfile();
    void setApplicationProfileAutocompleteEnabled(const std::string& bundleIdentifier, bool enabled);
    void removeApplicationProfile(const std::string& bundleIdentifier);

    // The Statistics tab.
    void setStatisticsEnabled(bool enabled);
    void resetStatistics();
    // --- The Models tab (src/settings/tabs/ModelsTabActions.cpp) ----------------------------
    SecureCredentialStore* credentialStore() const { return platform_.credentialStore; }
    platform::UserDefaults* standardUserDefaults() const { return platform_.standardUserDefaults; }
    platform::UrlOpener* urlOpener() const { return platform_.urlOpener; }
    RuntimeHardwareProfile hardwareProfile() const;

    // The pickers of the "Engine" section, through the settings store (which writes nothing
    // for the value already chosen).
    void selectEngine(SuggestionEngineKind engine);
    void selectHybridCloudProvider(CloudSuggestionProvider provider);
    // The key and model identifier fields.
    void setCloudKeyText(CloudSuggestionProvider provider, std::string text);
    void setCloudModelIDText(CloudSuggestionProvider provider, std::string text);
    // Fills the key fields from the keychain and the identifier fields from the user
    // defaults; the fourth on-screen step.
    void loadCloudProviderKeys();
    // "Save Keys": stores every key and identifier, then tests each changed key.
    void saveCloudProviderKeys();
    // "Clear Keys".
    void clearCloudProviderKeys();
    // "Use Defaults".
    void resetCloudModelIDsToDefaults();
    // Marks the provider as under test and starts the test without waiting for it. Of two
    // tests of one provider the first to end clears the mark and the last leaves its result.
    void startCloudConnectionTest(CloudSuggestionProvider provider);

    // The "Selected Model" picker: starts the switch without waiting for it.
    void selectLocalModel(std::string filename);
    // Creates the models folder and opens it; nothing when it cannot be created.
    void openLocalModelFolder();
    // The download states, then the model list.
    void refreshLocalModels();
    // Asks for a model file and starts importing it without waiting; a cancelled panel changes
    // nothing, and a second upload cannot start while one runs.
    void presentLocalModelUploadPanel();
    // The last import started, if any.
    const std::optional<foundation::Task<void>>& localModelImportTask() const { return importTask_; }
    // "Delete Model…": asks for confirmation.
    void requestModelDeletion(RuntimeModelOption model);
    // The alert's "Delete": removes the file and re-lists the models whatever happened.
    void confirmModelDeletion();
    // The alert's "Cancel", or the alert closed otherwise.
    void cancelModelDeletion();

    // --- The Diagnostics tab (src/settings/tabs/DiagnosticsSection.cpp) ----------------------
    // The safe debug report for the services as they are now.
    std::string safeDebugReport() const;
    void copySupportEmail();
    void copySafeDebugReport();
    // Asks where with a save panel (starting in the home folder with the report's dated name)
    // and writes the report there atomically; cancelling writes nothing, a failure's redacted
    // error becomes the message. No folder is opened afterwards.
    void saveDebugReport();
    void openDebugReportDraft();
    // Whether the opener took the mail draft.
    bool openDebugReportEmailDraft(std::string_view report) const;

private:
    static foundation::Task<void> runManualUpdateCheck(std::weak_ptr<SettingsView*> weak);
    static foundation::Task<void> runCloudConnectionTest(std::weak_ptr<SettingsView*> weak,
                                                         CloudSuggestionProvider provider,
                                                         foundation::Task<CloudConnectionTestResult> test);
    static foundation::Task<void> runLocalModelImport(std::weak_ptr<SettingsView*> weak,
                                                      std::shared_ptr<ModelDownloadManager> manager,
                                                      std::filesystem::path file);
    // Dismisses a deletion waiting for confirmation whenever the engine changes.
    void observeEngineChanges();

    Services services_;
    SettingsTab initialSettingsTab_;
    platform::DesktopAppearance* desktopAppearance_;
    platform::ApplicationBundle bundle_;
    platform::EventTaps* eventTaps_;
    platform::ApplicationRegistry* applicationRegistry_;
    std::function<foundation::WallTime()> wallClock_;
    foundation::Published<SettingsViewState> state_;
    bool hasAppeared_ = false;
    Platform platform_;
    foundation::SubscriptionBag cancellables_;
    std::optional<foundation::Task<void>> importTask_;
    // What the view's tasks hold weakly.
    std::shared_ptr<SettingsView*> lifetime_;
};

// The first row of the tab's form.
TabHeaderRow tabHeaderRow(SettingsTab tab);

}  // namespace quillora
