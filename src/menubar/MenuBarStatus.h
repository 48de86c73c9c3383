#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/RuntimeBootstrapState.h"
#include "core/RuntimeModelOption.h"
#include "engines/FoundationModelAvailabilityState.h"
#include "foundation/Published.h"

namespace quillora {

class FoundationModelAvailabilityService;
class PermissionManager;
class RuntimeBootstrapModel;
class SecureCredentialStore;
class SuggestionSettingsModel;

// The verdict on whether autocomplete can work right now, in this order.
enum class MenuBarStatusKind {
    off,
    needsAction,
    working,
    ready,
    failed,
};

inline constexpr std::array<MenuBarStatusKind, 5> allMenuBarStatusKinds{
    MenuBarStatusKind::off,   MenuBarStatusKind::needsAction, MenuBarStatusKind::working,
    MenuBarStatusKind::ready, MenuBarStatusKind::failed,
};

// The named colours a status kind is drawn in; the views resolve them for their colour scheme.
enum class MenuBarStatusColorRole { secondary, orange, green, red };

// The symbol a menu shows beside a kind.
constexpr std::string_view symbolName(MenuBarStatusKind kind)
{
    switch (kind) {
    case MenuBarStatusKind::off: return "power";
    case MenuBarStatusKind::needsAction: return "exclamationmark.triangle.fill";
    case MenuBarStatusKind::working: return "clock";
    case MenuBarStatusKind::ready: return "checkmark.circle.fill";
    case MenuBarStatusKind::failed: return "xmark.octagon.fill";
    }
    return {};
}

constexpr MenuBarStatusColorRole colorRole(MenuBarStatusKind kind)
{
    switch (kind) {
    case MenuBarStatusKind::off: return MenuBarStatusColorRole::secondary;
    case MenuBarStatusKind::needsAction:
    case MenuBarStatusKind::working: return MenuBarStatusColorRole::orange;
    case MenuBarStatusKind::ready: return MenuBarStatusColorRole::green;
    case MenuBarStatusKind::failed: return MenuBarStatusColorRole::red;
    }
    return MenuBarStatusColorRole::secondary;
}

// The kind shown as a word (the label's badge, the menus' titles), in the kind's colour. Only a
// failure reads "FAILED": a step the user has not taken yet (a model to add at first launch, a
// permission to allow) or a model that is still loading is no failure, and a red word for it
// would alarm a new user before they were asked to do anything.
constexpr std::string_view statusWord(MenuBarStatusKind kind)
{
    switch (kind) {
    case MenuBarStatusKind::off: return "OFF";
    case MenuBarStatusKind::needsAction: return "SET UP";
    case MenuBarStatusKind::working: return "LOADING";
    case MenuBarStatusKind::ready: return "READY";
    case MenuBarStatusKind::failed: return "FAILED";
    }
    return {};
}

struct MenuBarStatus {
    MenuBarStatusKind kind = MenuBarStatusKind::off;
    // A complete sentence shown to the user.
    std::string message{};

    bool operator==(const MenuBarStatus&) const = default;
};

// The published properties the status reads, in the order of the services that publish them
// (settings, permission manager, local runtime, on-device availability), and the credential store
// the saved-key check asks. Screen Recording is not among them. `of` takes them from the
// application's services; tests may point them at published values of their own. Everything
// referred to must outlive the sources.
struct MenuBarStatusSources {
    const SuggestionSettingsModel& suggestionSettings;
    const foundation::Published<bool>& accessibilityGranted;
    const foundation::Published<bool>& inputMonitoringGranted;
    const foundation::Published<std::vector<RuntimeModelOption>>& availableModels;
    const foundation::Published<RuntimeBootstrapState>& runtimeState;
    const foundation::Published<FoundationModelAvailabilityState>& foundationModelAvailability;
    const SecureCredentialStore& credentialStore;

    static MenuBarStatusSources of(const SuggestionSettingsModel& suggestionSettings,
                                   const PermissionManager& permissionManager,
                                   const RuntimeBootstrapModel& runtimeModel,
                                   const FoundationModelAvailabilityService& foundationModelAvailabilityService,
                                   const SecureCredentialStore& credentialStore);
};

// The verdict from the services' current values; the first rule that applies decides. Changes
// nothing and asks the credential store at most once (never for the on-device and the local
// engine). Main thread only.
MenuBarStatus menuBarStatusMessage(const MenuBarStatusSources& sources);

// Whether a key is saved for the provider the selected engine needs (the hybrid engine: its
// selected hybrid provider): one presence-only look in the credential store, none for the
// on-device and the local engine. A store that cannot be read counts as no saved key.
bool hasSavedCloudKeyForSelectedEngine(const SuggestionSettingsModel& settings,
                                       const SecureCredentialStore& credentialStore);

}  // namespace quillora
