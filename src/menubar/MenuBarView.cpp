#include "menubar/MenuBarView.h"

#include "app/AppUpdateManager.h"
#include "app/PermissionManager.h"
#include "coordination/SuggestionCoordinator.h"
#include "core/SuggestionSettingsModel.h"
#include "core/TerminalApplicationBundleIdentifiers.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "focus/FocusTrackingModel.h"
#include "focus/MenuBarStatusText.h"
#include "foundation/Text.h"
#include "foundation/URLComponents.h"
#include "local_models/ModelDownloadManager.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "menubar/PermissionPresentation.h"
#include "menubar/guidance/PermissionGuidanceController.h"
#include "platform/ApplicationObject.h"
#include "platform/UrlOpener.h"

namespace quillora {

namespace {

MenuBarViewSources sourcesOf(const MenuBarView::Services& services)
{
    return {
        .status = MenuBarStatusSources::of(*services.suggestionSettings, *services.permissionManager,
                                           *services.runtimeModel, *services.foundationModelAvailabilityService,
                                           services.credentialStore),
        .suggestionSettings = *services.suggestionSettings,
        .screenRecordingGranted = services.permissionManager->publishedScreenRecordingGranted(),
        .selectedModelFilename = services.runtimeModel->publishedSelectedModelFilename(),
        .latestExternalApplication = services.focusModel->latestExternalApplication,
        .latestApplicationNote = services.focusModel->latestApplicationNote,
        .isUpdaterReady = services.appUpdateManager->isUpdaterReady(),
        .latestPipelineDiagnostics = services.suggestionCoordinator->latestPipelineDiagnostics,
        .updatesUnavailableReason = services.appUpdateManager->unavailableReason().value_or(""),
        .keyringProblem = services.keyringAccess ? &services.keyringAccess->problem() : nullptr,
        .isOpeningKeyring = services.keyringAccess ? &services.keyringAccess->isOpening() : nullptr,
    };
}

MenuBarViewOperations operationsOf(const MenuBarView::Services& services, std::function<void()> onOpenSettings)
{
    std::weak_ptr<PermissionManager> permissions = services.permissionManager;
    std::weak_ptr<PermissionGuidanceController> guidance = services.permissionGuidanceController;
    std::weak_ptr<ModelDownloadManager> downloads = services.modelDownloadManager;
    std::weak_ptr<AppUpdateManager> updates = services.appUpdateManager;
    std::weak_ptr<KeyringAccess> keyring = services.keyringAccess;
    return {
        .refreshPermissions =
            [permissions] {
                if (auto manager = permissions.lock()) {
                    manager->refresh();
                }
            },
        .requestPermissionGuidance =
            [guidance](QuilloraPermissionKind kind, std::optional<foundation::Rect> frame) {
                if (auto controller = guidance.lock()) {
                    controller->request(kind, frame);
                }
            },
        .ensureModelsFolder =
            [downloads] {
                auto manager = downloads.lock();
                if (!manager) {
                    throw std::runtime_error("The model download manager is gone.");
                }
                manager->ensureRuntimeDirectoryExists();
                return manager->runtimeDirectoryURL();
            },
        .checkForUpdatesManually = [updates]() -> foundation::Task<void> {
            if (auto manager = updates.lock()) {
                return manager->checkForUpdatesManually();
            }
            return foundation::Task<void>::run([]() -> foundation::Task<void> { co_return; });
        },
        .openSettings = std::move(onOpenSettings),
        .openKeyring =
            [keyring] {
                if (auto access = keyring.lock()) {
                    (void)access->open();
                }
            },
    };
}

bool runsLocalModel(SuggestionEngineKind engine)
{
    return engine == SuggestionEngineKind::llamaOpenSource || engine == SuggestionEngineKind::hybridLocalCloud;
}

}  // namespace

MenuBarView::MenuBarView(Services services, platform::UrlOpener& urlOpener, std::function<void()> onOpenSettings)
    : MenuBarView(sourcesOf(services), operationsOf(services, std::move(onOpenSettings)), urlOpener)
{
    heldServices_ = std::make_shared<Services>(std::move(services));
}

MenuBarView::MenuBarView(MenuBarViewSources sources, MenuBarViewOperations operations, platform::UrlOpener& urlOpener)
    : sources_(sources), operations_(std::move(operations)), urlOpener_(urlOpener), refresh_([this] {
          if (onRefresh_) {
              onRefresh_();
          }
      })
{
    observeSources();
}

MenuBarView::~MenuBarView() = default;

void MenuBarView::observeSources()
{
    const SuggestionSettingsModel& settings = sources_.suggestionSettings;
    refresh_.observe(settings.isGloballyEnabled.publisher());
    refresh_.observe(settings.acceptanceKeyLabel.publisher());
    refresh_.observe(settings.selectedEngine.publisher());
    refresh_.observe(settings.selectedHybridCloudProvider.publisher());
    refresh_.observe(settings.cloudKeyTestResults.publisher());
    refresh_.observe(settings.menuBarDisplayMode.publisher());
    refresh_.observe(settings.appearanceTheme.publisher());
    refresh_.observe(settings.disabledAppRules.publisher());
    refresh_.observe(settings.applicationProfiles.publisher());
    refresh_.observe(settings.isLowPowerModeEnabled.publisher());
    refresh_.observe(settings.isUltraLightModeEnabled.publisher());
    refresh_.observe(settings.isClipboardContextEnabled.publisher());
    refresh_.observe(settings.isScreenContextEnabled.publisher());
    refresh_.observe(settings.showIndicator.publisher());
    refresh_.observe(settings.showSuggestionHint.publisher());
    refresh_.observe(sources_.status.accessibilityGranted.publisher());
    refresh_.observe(sources_.status.inputMonitoringGranted.publisher());
    refresh_.observe(sources_.screenRecordingGranted.publisher());
    refresh_.observe(sources_.status.availableModels.publisher());
    refresh_.observe(sources_.status.runtimeState.publisher());
    refresh_.observe(sources_.selectedModelFilename.publisher());
    refresh_.observe(sources_.status.foundationModelAvailability.publisher());
    refresh_.observe(sources_.latestExternalApplication.publisher());
    refresh_.observe(sources_.latestApplicationNote.publisher());
    refresh_.observe(sources_.isUpdaterReady.publisher());
    refresh_.observe(sources_.latestPipelineDiagnostics.publisher());
    if (sources_.keyringProblem != nullptr) {
        refresh_.observe(sources_.keyringProblem->publisher());
    }
    if (sources_.isOpeningKeyring != nullptr) {
        refresh_.observe(sources_.isOpeningKeyring->publisher());
    }
}

MenuBarDisplayMode MenuBarView::displayMode() const { return sources_.suggestionSettings.menuBarDisplayMode.value(); }

// --- Shared actions -----------------------------------------------------------------------

void MenuBarView::openSettings() const
{
    if (operations_.openSettings) {
        operations_.openSettings();
    }
}

void MenuBarView::openModelsFolder() const
{
    std::filesystem::path folder;
    try {
        folder = operations_.ensureModelsFolder();
    } catch (...) {
        // The folder cannot be made: nothing opens and nothing is shown.
        return;
    }
    urlOpener_.open(foundation::fileURL(std::filesystem::absolute(folder).string()));
}

void MenuBarView::checkForUpdates() const
{
    if (sources_.isUpdaterReady.value() && operations_.checkForUpdatesManually) {
        // The task queues its body; the menu does not wait for it.
        operations_.checkForUpdatesManually();
    }
}

void MenuBarView::switchMenuBarDisplayMode(MenuBarDisplayMode mode) const
{
    sources_.suggestionSettings.setMenuBarDisplayMode(mode);
}

void MenuBarView::quitApplication() const { platform::ApplicationObject::shared().terminate(); }

void MenuBarView::requestPermissionGuidance(QuilloraPermissionKind kind,
                                            std::optional<foundation::Rect> sourceFrameInScreen) const
{
    if (operations_.requestPermissionGuidance) {
        operations_.requestPermissionGuidance(kind, sourceFrameInScreen);
    }
}

void MenuBarView::perform(const MenuEntry& entry) const
{
    if (entry.isSeparator || !entry.enabled || !entry.action) {
        return;
    }
    switch (*entry.action) {
    case MenuBarAction::openSettings: openSettings(); break;
    case MenuBarAction::openModelsFolder: openModelsFolder(); break;
    case MenuBarAction::checkForUpdates: checkForUpdates(); break;
    case MenuBarAction::switchMenuBarDisplayMode: switchMenuBarDisplayMode(entry.targetMode); break;
    case MenuBarAction::quitApplication: quitApplication(); break;
    }
}

void MenuBarView::refreshOnPresent() const
{
    if (operations_.refreshPermissions) {
        operations_.refreshPermissions();
    }
}

void MenuBarView::openKeyring() const
{
    if (operations_.openKeyring) {
        operations_.openKeyring();
    }
}

// --- What the contents show ---------------------------------------------------------------

MenuBarStatus MenuBarView::status() const { return menuBarStatusMessage(sources_.status); }

std::optional<std::string> MenuBarView::selectedModelDisplayName() const
{
    const std::vector<RuntimeModelOption>& models = sources_.status.availableModels.value();
    std::optional<std::string> name = sources_.selectedModelFilename.value();
    if (!name) {
        if (models.empty()) {
            return std::nullopt;
        }
        name = models.front().filename;
    }
    for (const RuntimeModelOption& option : models) {
        if (option.filename == *name) {
            return std::filesystem::path(option.filename).filename().stem().string();
        }
    }
    return std::nullopt;
}

std::optional<KeyringNotice> MenuBarView::keyring() const
{
    if (sources_.keyringProblem == nullptr) {
        return std::nullopt;
    }
    return keyringNotice(sources_.keyringProblem->value(),
                         sources_.isOpeningKeyring != nullptr && sources_.isOpeningKeyring->value());
}

std::optional<QuilloraPermissionKind> MenuBarView::firstMissingRequiredPermission() const
{
    for (const QuilloraPermissionKind kind : requiredMenuPermissions) {
        const bool granted = kind == QuilloraPermissionKind::accessibility
                                 ? sources_.status.accessibilityGranted.value()
                                 : sources_.status.inputMonitoringGranted.value();
        if (!granted) {
            return kind;
        }
    }
    return std::nullopt;
}

bool MenuBarView::screenContextNeedsPermission() const
{
    return sources_.suggestionSettings.isScreenContextEnabled.value() && !sources_.screenRecordingGranted.value();
}

std::vector<MenuEntry> MenuBarView::moreMenuEntries(bool includesSettings) const
{
    const bool detailed = displayMode() == MenuBarDisplayMode::detailed;
    std::vector<MenuEntry> entries;
    if (includesSettings) {
        entries.push_back({.title = "Settings", .symbol = "gearshape", .action = MenuBarAction::openSettings});
    }
    entries.push_back({.title = "Models Folder", .symbol = "folder", .action = MenuBarAction::openModelsFolder});
    const bool canCheck = sources_.isUpdaterReady.value();
    entries.push_back({.title = "Check for Updates",
                       .symbol = "arrow.down.circle",
                       .action = MenuBarAction::checkForUpdates,
                       .enabled = canCheck,
                       .toolTip = canCheck ? std::string() : sources_.updatesUnavailableReason});
    entries.push_back(MenuEntry::separator());
    entries.push_back({.title = detailed ? "Switch to Compact Menu" : "Switch to Detailed Menu",
                       .action = MenuBarAction::switchMenuBarDisplayMode,
                       .targetMode = detailed ? MenuBarDisplayMode::minimal : MenuBarDisplayMode::detailed});
    entries.push_back(MenuEntry::separator());
    entries.push_back(
        {.title = "Quit Quillora", .symbol = "power", .action = MenuBarAction::quitApplication, .shortcut = "Ctrl+Q"});
    return entries;
}

MenuStatusRow MenuBarView::statusRow(const MenuBarStatus& current, bool loadedHeading, int detailLines) const
{
    MenuStatusRow row{.kind = current.kind,
                      .symbol = symbolName(current.kind),
                      .tint = menuTint(colorRole(current.kind)),
                      .title = statusWord(current.kind)};
    if (current.kind != MenuBarStatusKind::ready) {
        std::string text = compactMenuBarStatusText(current.message);
        row.detail = MenuText{.text = text, .maximumLines = detailLines, .toolTip = text};
        return row;
    }
    if (!runsLocalModel(sources_.suggestionSettings.selectedEngine.value())) {
        return row;
    }
    if (std::optional<std::string> name = selectedModelDisplayName()) {
        if (loadedHeading) {
            row.detailHeading = "Loaded";
        }
        row.detail = MenuText{.text = std::move(*name), .maximumLines = 1};
    }
    return row;
}

MenuAutocompleteCard MenuBarView::autocompleteCard(std::string_view acceptSuffix) const
{
    const SuggestionSettingsModel& settings = sources_.suggestionSettings;
    const bool enabled = settings.isGloballyEnabled.value();
    return {.symbol = enabled ? "sparkles" : "moon.zzz",
            .tint = enabled ? MenuTint::accent : MenuTint::secondary,
            .title = enabled ? "Autocomplete" : "Paused",
            .detail = settings.acceptanceKeyLabel.value() + std::string(acceptSuffix),
            .isOn = enabled};
}

std::optional<MenuCurrentAppCard> MenuBarView::currentAppCard(std::string_view caption) const
{
    const std::optional<FocusedApplicationIdentity>& application = sources_.latestExternalApplication.value();
    if (!application || terminalApplicationBundleIdentifiers().contains(application->bundleIdentifier)) {
        return std::nullopt;
    }
    return MenuCurrentAppCard{.application = *application,
                              .caption = caption,
                              .isOn = currentApplicationBinding(*application),
                              .note = sources_.latestApplicationNote.value()};
}

CompactMenuPresentation MenuBarView::compactMenuContent() const
{
    return {.moreMenu = moreMenuEntries(true),
            .status = statusRow(status(), false, 3),
            .autocomplete = autocompleteCard(" accepts"),
            .currentApp = currentAppCard("Current app"),
            .missingPermission = firstMissingRequiredPermission(),
            .keyring = keyring()};
}

AutocompleteTimingCard MenuBarView::autocompleteTimingCard() const
{
    return {.status = statusRow(status(), true, 3),
            .summary = sources_.latestPipelineDiagnostics.value().summaryLine()};
}

DetailedMenuPresentation MenuBarView::detailedMenuContent() const
{
    const SuggestionSettingsModel& settings = sources_.suggestionSettings;
    const MenuBarStatus current = status();
    const bool needsScreenRecording = screenContextNeedsPermission();

    DetailedMenuPresentation content{
        .badge = {statusWord(current.kind), colorRole(current.kind)},
        .autocomplete = autocompleteCard(" accepts suggestions."),
        .timing = autocompleteTimingCard(),
        .currentApp = currentAppCard("Current app profile"),
        .switches =
            {
                {MenuToggle::lowPower, "Low Power", "Slower wake, lower battery impact", "leaf",
                 toggleValue(MenuToggle::lowPower)},
                {MenuToggle::ultraLight, "Ultra Light", "Smallest runtime buffers", "gauge.with.dots.needle.0percent",
                 toggleValue(MenuToggle::ultraLight)},
                {MenuToggle::clipboard, "Clipboard", "Optional local clipboard context", "doc.on.clipboard",
                 toggleValue(MenuToggle::clipboard)},
                {MenuToggle::screenAware, "Screen Aware",
                 needsScreenRecording ? "Off until screen access is allowed" : "Optional visible context",
                 "rectangle.on.rectangle", toggleValue(MenuToggle::screenAware)},
                {MenuToggle::caretIndicator, "Caret Indicator", "Small Quillora marker near fields",
                 "cursorarrow.motionlines", toggleValue(MenuToggle::caretIndicator)},
                {MenuToggle::acceptHint, "Accept Hint", "Shows the inline key hint capsule", "keyboard",
                 toggleValue(MenuToggle::acceptHint)},
            },
        .showsScreenContextNotice = needsScreenRecording,
        .moreMenu = moreMenuEntries(false),
        .keyring = keyring(),
    };
    if (!settings.isGloballyEnabled.value()) {
        content.autocomplete.detail = "No text will be read or inserted.";
    }
    if (firstMissingRequiredPermission()) {
        for (const QuilloraPermissionKind kind : requiredMenuPermissions) {
            const bool granted = kind == QuilloraPermissionKind::accessibility
                                     ? sources_.status.accessibilityGranted.value()
                                     : sources_.status.inputMonitoringGranted.value();
            content.permissions.push_back({kind, permissionPresentation(kind).title, granted});
        }
    }

    using Section = DetailedMenuSection;
    content.sections = {Section::header, Section::autocomplete, Section::timing};
    if (content.currentApp) {
        content.sections.push_back(Section::currentApp);
    }
    content.sections.push_back(Section::switches);
    if (!content.permissions.empty()) {
        content.sections.push_back(Section::permissions);
    }
    if (content.keyring) {
        content.sections.push_back(Section::keyring);
    }
    content.sections.push_back(Section::footer);
    return content;
}

// --- Bindings of the switches -------------------------------------------------------------

void MenuBarView::setGloballyEnabled(bool enabled) const { sources_.suggestionSettings.setGloballyEnabled(enabled); }

bool MenuBarView::currentApplicationBinding(const FocusedApplicationIdentity& application) const
{
    return !sources_.suggestionSettings.isAutocompleteDisabled(application.bundleIdentifier);
}

void MenuBarView::setCurrentApplicationBinding(const FocusedApplicationIdentity& application, bool enabled) const
{
    const std::string bundleIdentifier = foundation::text::trim(application.bundleIdentifier);
    if (bundleIdentifier.empty()) {
        return;
    }
    if (enabled) {
        sources_.suggestionSettings.removeDisabledApplication(bundleIdentifier);
    } else {
        sources_.suggestionSettings.addDisabledApplication(bundleIdentifier, application.applicationName);
    }
}

bool MenuBarView::toggleValue(MenuToggle toggle) const
{
    const SuggestionSettingsModel& settings = sources_.suggestionSettings;
    switch (toggle) {
    case MenuToggle::lowPower: return settings.isLowPowerModeEnabled.value();
    case MenuToggle::ultraLight: return settings.isUltraLightModeEnabled.value();
    case MenuToggle::clipboard: return settings.isClipboardContextEnabled.value();
    case MenuToggle::screenAware: return settings.isScreenContextEnabled.value();
    case MenuToggle::caretIndicator: return settings.showIndicator.value();
    case MenuToggle::acceptHint: return settings.showSuggestionHint.value();
    }
    return false;
}

void MenuBarView::setToggle(MenuToggle toggle, bool value) const
{
    SuggestionSettingsModel& settings = sources_.suggestionSettings;
    switch (toggle) {
    case MenuToggle::lowPower: settings.setLowPowerModeEnabled(value); return;
    case MenuToggle::ultraLight: settings.setUltraLightModeEnabled(value); return;
    case MenuToggle::clipboard: settings.setClipboardContextEnabled(value); return;
    case MenuToggle::screenAware: settings.setScreenContextEnabled(value); return;
    case MenuToggle::caretIndicator:
        if (value != settings.showIndicator.value()) {
            settings.showIndicator.set(value);
            settings.persistShowIndicator(value);
        }
        return;
    case MenuToggle::acceptHint: settings.setShowSuggestionHint(value); return;
    }
}

}  // namespace quillora
