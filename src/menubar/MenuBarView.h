#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/QuilloraPermissionKind.h"
#include "core/FocusedApplicationIdentity.h"
#include "core/MenuBarDisplayMode.h"
#include "core/SuggestionPipelineDiagnostics.h"
#include "foundation/Geometry.h"
#include "foundation/Published.h"
#include "foundation/Task.h"
#include "menubar/KeyringNotice.h"
#include "menubar/MenuBarStatus.h"
#include "menubar/MenuBarStatusLabelView.h"
#include "menubar/ViewRefreshScheduler.h"

namespace quillora {

namespace platform {
class UrlOpener;
}

class AppUpdateManager;
class FocusTrackingModel;
class ModelDownloadManager;
class PermissionGuidanceController;
class SuggestionCoordinator;

// The colours the popover's symbols are drawn in; the views resolve them for their colour
// scheme.
enum class MenuTint { primary, secondary, accent, green, orange, red };

constexpr MenuTint menuTint(MenuBarStatusColorRole role)
{
    switch (role) {
    case MenuBarStatusColorRole::secondary: return MenuTint::secondary;
    case MenuBarStatusColorRole::orange: return MenuTint::orange;
    case MenuBarStatusColorRole::green: return MenuTint::green;
    case MenuBarStatusColorRole::red: return MenuTint::red;
    }
    return MenuTint::secondary;
}

// What a More menu entry does when chosen.
enum class MenuBarAction { openSettings, openModelsFolder, checkForUpdates, switchMenuBarDisplayMode, quitApplication };

// One entry of a More menu: an item with its title, symbol (empty for text only), shortcut
// (empty for none) and whether it can be chosen, or a separator.
struct MenuEntry {
    bool isSeparator = false;
    std::string title{};
    std::string_view symbol{};
    std::optional<MenuBarAction> action{};
    // The mode a display-mode switch sets.
    MenuBarDisplayMode targetMode = MenuBarDisplayMode::minimal;
    std::string_view shortcut{};
    bool enabled = true;
    // Shown over the entry; says why a disabled one is.
    std::string toolTip{};

    static MenuEntry separator() { return {.isSeparator = true}; }
    bool operator==(const MenuEntry&) const = default;
};

// A text of limited lines (0 for no limit) with its tooltip (empty for none).
struct MenuText {
    std::string text{};
    int maximumLines = 0;
    std::string toolTip{};

    bool operator==(const MenuText&) const = default;
};

// The status row of the compact status card and of the timing card: the kind's symbol in its
// colour over "READY" or "FAILED", and the detail under it. The timing card puts "Loaded" over a
// ready model's name.
struct MenuStatusRow {
    MenuBarStatusKind kind = MenuBarStatusKind::off;
    std::string_view symbol{};
    MenuTint tint = MenuTint::secondary;
    std::string_view title{};
    std::optional<std::string_view> detailHeading{};
    std::optional<MenuText> detail{};

    bool operator==(const MenuStatusRow&) const = default;
};

// The global switch with its symbol, title and the line under it.
struct MenuAutocompleteCard {
    std::string_view symbol{};
    MenuTint tint = MenuTint::secondary;
    std::string_view title{};
    std::string detail{};
    bool isOn = false;

    bool operator==(const MenuAutocompleteCard&) const = default;
};

// The application the user was just using, with its switch.
struct MenuCurrentAppCard {
    FocusedApplicationIdentity application{};
    std::string_view caption{};
    bool isOn = true;
    // Why its focused field takes no suggestions, shown in place of the caption.
    std::optional<std::string> note{};

    bool operator==(const MenuCurrentAppCard&) const = default;
};

// The compact menu, top to bottom.
struct CompactMenuPresentation {
    static constexpr std::string_view title = "Quillora";
    static constexpr std::string_view subtitle = "Menu";
    static constexpr std::string_view moreToolTip = "More";
    static constexpr std::string_view moreSymbol = "ellipsis.circle";
    static constexpr std::string_view permissionSymbol = "exclamationmark.shield.fill";
    static constexpr std::string_view grantTitle = "Grant";

    std::vector<MenuEntry> moreMenu{};
    MenuStatusRow status{};
    MenuAutocompleteCard autocomplete{};
    std::optional<MenuCurrentAppCard> currentApp{};
    // The first missing required permission; its card's Grant asks for it with no frame.
    std::optional<QuilloraPermissionKind> missingPermission{};
    // While a key read for typing is out of reach; its action opens the keyring.
    std::optional<KeyringNotice> keyring{};

    bool operator==(const CompactMenuPresentation&) const = default;
};

// The status of the suggestion engine and the latest suggestion's timings.
struct AutocompleteTimingCard {
    static constexpr std::string_view summaryAccessibleName = "Autocomplete timing";
    static constexpr int summaryMaximumLines = 2;

    MenuStatusRow status{};
    std::optional<std::string> summary{};

    bool operator==(const AutocompleteTimingCard&) const = default;
};

// The behaviour switches of the detailed menu.
enum class MenuToggle { lowPower, ultraLight, clipboard, screenAware, caretIndicator, acceptHint };

struct MenuToggleRowPresentation {
    MenuToggle toggle = MenuToggle::lowPower;
    std::string_view title{};
    std::string_view detail{};
    std::string_view symbol{};
    bool isOn = false;

    bool operator==(const MenuToggleRowPresentation&) const = default;
};

struct MenuPermissionRowPresentation {
    QuilloraPermissionKind kind = QuilloraPermissionKind::accessibility;
    std::string_view title{};
    bool granted = false;

    bool operator==(const MenuPermissionRowPresentation&) const = default;
};

enum class DetailedMenuSection { header, autocomplete, timing, currentApp, switches, permissions, keyring, footer };

// The detailed menu: its sections in order and what each shows.
struct DetailedMenuPresentation {
    static constexpr std::string_view title = "Quillora";
    static constexpr std::string_view permissionsHeading = "Needs Permission";
    static constexpr std::string_view settingsTitle = "Settings";
    static constexpr std::string_view settingsSymbol = "gearshape";
    static constexpr std::string_view moreTitle = "More";
    static constexpr std::string_view moreSymbol = "ellipsis.circle";

    std::vector<DetailedMenuSection> sections{};
    MenuBarStatusBadge badge{};
    MenuAutocompleteCard autocomplete{};
    AutocompleteTimingCard timing{};
    std::optional<MenuCurrentAppCard> currentApp{};
    std::vector<MenuToggleRowPresentation> switches{};
    // Whether the screen-context notice stands between "Screen Aware" and "Caret Indicator".
    bool showsScreenContextNotice = false;
    // Both required permissions while either is missing; empty otherwise.
    std::vector<MenuPermissionRowPresentation> permissions{};
    std::vector<MenuEntry> moreMenu{};
    // While a key read for typing is out of reach; its action opens the keyring.
    std::optional<KeyringNotice> keyring{};

    bool operator==(const DetailedMenuPresentation&) const = default;
};

// The published properties the popover reads, and the settings store its switches write. The
// status sources come first; everything referred to must outlive the view.
struct MenuBarViewSources {
    MenuBarStatusSources status;
    SuggestionSettingsModel& suggestionSettings;
    const foundation::Published<bool>& screenRecordingGranted;
    const foundation::Published<std::optional<std::string>>& selectedModelFilename;
    const foundation::Published<std::optional<FocusedApplicationIdentity>>& latestExternalApplication;
    const foundation::Published<std::optional<std::string>>& latestApplicationNote;
    const foundation::Published<bool>& isUpdaterReady;
    const foundation::Published<SuggestionPipelineDiagnostics>& latestPipelineDiagnostics;
    // Why this build cannot check for updates: the tool tip of the disabled "Check for Updates".
    std::string updatesUnavailableReason{};
    // The keyring's problem and whether the user is being asked; without them no notice shows.
    const foundation::Published<std::optional<KeyringProblem>>* keyringProblem = nullptr;
    const foundation::Published<bool>* isOpeningKeyring = nullptr;
};

// What the popover's actions reach beyond the settings store. `of` takes each from the
// application's services, holding them weakly.
struct MenuBarViewOperations {
    // Re-reads the three grants.
    std::function<void()> refreshPermissions;
    std::function<void(QuilloraPermissionKind, std::optional<foundation::Rect>)> requestPermissionGuidance;
    // Creates the runtime and model folder when missing and gives its path; throws when it
    // cannot be created.
    std::function<std::filesystem::path()> ensureModelsFolder;
    std::function<foundation::Task<void>()> checkForUpdatesManually;
    // Opens the settings window.
    std::function<void()> openSettings;
    // Asks the user to unlock (or create) the keyring; returns at once.
    std::function<void()> openKeyring;
};

// The popover's model, without Qt: the services it reads, the shared actions its two contents
// bind to, the contents' presentations and the bindings of their switches. It keeps no state of
// its own; every presentation is computed from the services' current values. Its refresh (the
// refresh rule, on the turn after any property it reads changed) tells the view to rebuild.
// Main thread only.
class MenuBarView {
public:
    // The application's services, in the order the popover holds them.
    struct Services {
        std::shared_ptr<PermissionManager> permissionManager;
        std::shared_ptr<RuntimeBootstrapModel> runtimeModel;
        std::shared_ptr<ModelDownloadManager> modelDownloadManager;
        std::shared_ptr<FocusTrackingModel> focusModel;
        std::shared_ptr<PermissionGuidanceController> permissionGuidanceController;
        std::shared_ptr<SuggestionSettingsModel> suggestionSettings;
        std::shared_ptr<FoundationModelAvailabilityService> foundationModelAvailabilityService;
        std::shared_ptr<SuggestionCoordinator> suggestionCoordinator;
        std::shared_ptr<AppUpdateManager> appUpdateManager;
        const SecureCredentialStore& credentialStore;
        std::shared_ptr<KeyringAccess> keyringAccess = nullptr;
    };

    // The application's popover: the folder opens through `urlOpener`, Quit ends the shared
    // application object. The services and the opener must outlive the view.
    MenuBarView(Services services, platform::UrlOpener& urlOpener, std::function<void()> onOpenSettings);
    MenuBarView(MenuBarViewSources sources, MenuBarViewOperations operations, platform::UrlOpener& urlOpener);
    ~MenuBarView();
    MenuBarView(const MenuBarView&) = delete;
    MenuBarView& operator=(const MenuBarView&) = delete;

    // Called on each refresh; the view rebuilds there.
    void setOnRefresh(std::function<void()> onRefresh) { onRefresh_ = std::move(onRefresh); }
    const MenuBarViewSources& sources() const { return sources_; }
    MenuBarDisplayMode displayMode() const;

    // --- Shared actions ---------------------------------------------------------------------
    void openSettings() const;
    // Creates the folder when missing and opens it; when it cannot be created nothing happens.
    void openModelsFolder() const;
    // Starts the manual check as a main-thread task and returns at once.
    void checkForUpdates() const;
    void switchMenuBarDisplayMode(MenuBarDisplayMode mode) const;
    void quitApplication() const;
    void requestPermissionGuidance(QuilloraPermissionKind kind,
                                   std::optional<foundation::Rect> sourceFrameInScreen) const;
    // A More menu entry was chosen; a disabled entry or a separator does nothing.
    void perform(const MenuEntry& entry) const;
    // Every presentation of the popover re-reads the grants.
    void refreshOnPresent() const;
    // The keyring notice's action: the desktop asks the user to unlock or create the keyring.
    void openKeyring() const;

    // --- What the contents show -------------------------------------------------------------
    MenuBarStatus status() const;
    // The selected (else the first) installed model's file name without its extension.
    std::optional<std::string> selectedModelDisplayName() const;
    std::optional<QuilloraPermissionKind> firstMissingRequiredPermission() const;
    // None while the keys read for typing can be had.
    std::optional<KeyringNotice> keyring() const;
    bool screenContextNeedsPermission() const;
    CompactMenuPresentation compactMenuContent() const;
    DetailedMenuPresentation detailedMenuContent() const;
    AutocompleteTimingCard autocompleteTimingCard() const;

    // --- Bindings of the switches -----------------------------------------------------------
    void setGloballyEnabled(bool enabled) const;
    // On while autocomplete is not disabled for the application.
    bool currentApplicationBinding(const FocusedApplicationIdentity& application) const;
    // Writes nothing for an identifier of blanks.
    void setCurrentApplicationBinding(const FocusedApplicationIdentity& application, bool enabled) const;
    bool toggleValue(MenuToggle toggle) const;
    void setToggle(MenuToggle toggle, bool value) const;

private:
    std::vector<MenuEntry> moreMenuEntries(bool includesSettings) const;
    MenuStatusRow statusRow(const MenuBarStatus& status, bool loadedHeading, int detailLines) const;
    MenuAutocompleteCard autocompleteCard(std::string_view acceptSuffix) const;
    std::optional<MenuCurrentAppCard> currentAppCard(std::string_view caption) const;
    void observeSources();

    // Keeps the application's services alive for the view built from them.
    std::shared_ptr<void> heldServices_;
    MenuBarViewSources sources_;
    MenuBarViewOperations operations_;
    platform::UrlOpener& urlOpener_;
    std::function<void()> onRefresh_;
    ViewRefreshScheduler refresh_;
};

}  // namespace quillora
