#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ApplicationProfileRule.h"
#include "core/DisabledApplicationRule.h"
#include "core/FocusSnapshot.h"
#include "settings/frame/DirectionAwareTextLayout.h"
#include "settings/frame/SettingsViewState.h"

namespace quillora {

class SettingsView;
class SuggestionSettingsModel;

// The "Disabled Apps" and "App Profiles" sections of the Apps tab: what they show, computed from
// the settings store, the focus snapshot and the editor fields of the window's view state, and
// the editor's actions.
struct AppsTab {
    static constexpr std::string_view noDisabledAppsText =
        "No apps are disabled. Apps you turn off from the tray menu will appear here.";
    static constexpr std::string_view noCurrentApplicationText =
        "Focus a text field in another app, then return here to create a profile for it.";
    static constexpr std::string_view currentAppLabel = "Current App";
    static constexpr std::string_view useCurrentAppButton = "Use Current App";
    static constexpr std::string_view displayNameTitle = "Display Name";
    static constexpr std::string_view enableAutocompleteTitle = "Enable Autocomplete In This App";
    static constexpr std::string_view lengthOverrideTitle = "Length Override";
    static constexpr std::string_view contextOverrideTitle = "Context Override";
    static constexpr std::string_view automaticModeOption = "Use automatic mode";
    static constexpr std::string_view autocorrectTitle = "Autocorrect";
    static constexpr std::string_view emojiShortcutsTitle = "Emoji Shortcuts";
    static constexpr std::string_view customInstructionsTitle = "Custom instructions for this app";
    static constexpr std::string_view saveProfileButton = "Save App Profile";
    static constexpr std::string_view noProfilesText = "No app profiles yet.";
    // The custom-instructions field grows with its text between these numbers of lines.
    static constexpr int instructionsMinimumLines = 2;
    static constexpr int instructionsMaximumLines = 4;
    // A profile row shows at most this many lines of its instructions.
    static constexpr int rowInstructionsLineLimit = 2;
};

std::string_view wordCountOverrideLabel(ProfileWordCountOverride value);
std::string_view autocorrectOverrideLabel(ProfileInlineAssistOverride value);
std::string_view emojiOverrideLabel(ProfileInlineAssistOverride value);
// The context picker's options in order: automatic (none), then every mode.
std::vector<std::pair<std::optional<SuggestionContextMode>, std::string>> contextOverrideOptions();

// One row of the "Disabled Apps" section.
struct DisabledApplicationRow {
    std::string bundleIdentifier;
    std::string displayName;
    std::string removeTooltip;

    bool operator==(const DisabledApplicationRow&) const = default;
};

DisabledApplicationRow disabledApplicationRow(const DisabledApplicationRule& rule);

struct DisabledAppsSection {
    // Shown instead of rows while no application is disabled.
    std::optional<std::string> emptyText;
    std::vector<DisabledApplicationRow> rows;

    bool operator==(const DisabledAppsSection&) const = default;
};

DisabledAppsSection disabledAppsSection(const SuggestionSettingsModel& settings);
// The view's section; empty without a settings store.
DisabledAppsSection disabledAppsSection(const SettingsView& view);

// The focused application the editor offers, as (name, bundle identifier): none while the
// snapshot names no identifier or names this program.
std::optional<std::pair<std::string, std::string>> currentProfileApplication(
    const FocusSnapshot& snapshot, const std::optional<std::string>& mainBundleIdentifier);

// A line of a profile row's text column.
struct ApplicationProfileDetailLine {
    enum class Style { name, identifier, caption, instructions };
    std::string text;
    Style style = Style::caption;

    bool operator==(const ApplicationProfileDetailLine&) const = default;
};

// The assist overrides as "Autocorrect on · Emoji off"; empty without overrides.
std::string inlineAssistOverrideSummary(const ApplicationProfileRule& rule);
std::vector<ApplicationProfileDetailLine> applicationProfileDetails(const ApplicationProfileRule& rule);

// One row of the profile list; its actions use the rule it was drawn with.
struct ApplicationProfileRow {
    ApplicationProfileRule rule;
    std::vector<ApplicationProfileDetailLine> details;
    std::string editTooltip;
    std::string deleteTooltip;

    bool operator==(const ApplicationProfileRow&) const = default;
};

ApplicationProfileRow applicationProfileRow(const ApplicationProfileRule& rule);

struct ApplicationProfilesSection {
    // The focused application, or none with the help text shown instead.
    std::optional<std::pair<std::string, std::string>> currentApplication;
    DirectionAwareTextLayout displayNameLayout;
    DirectionAwareTextLayout instructionsLayout;
    // Under the application chooser: why the typed ID cannot be saved.
    std::optional<std::string> identifierProblem;
    // Under the instructions: "<characters>/600", and why they cannot be saved when too long.
    std::string instructionsCounter;
    std::optional<std::string> instructionsProblem;
    // An ID, with neither problem.
    bool isSaveEnabled = false;
    // Shown instead of rows while there is no profile.
    std::optional<std::string> emptyText;
    std::vector<ApplicationProfileRow> rows;

    bool operator==(const ApplicationProfilesSection&) const = default;
};

ApplicationProfilesSection applicationProfilesSection(const SettingsViewState& state,
                                                      const SuggestionSettingsModel& settings,
                                                      const FocusSnapshot& snapshot,
                                                      const std::optional<std::string>& mainBundleIdentifier);

// The view's section, over its settings store, focus model and bundle identifier.
ApplicationProfilesSection applicationProfilesSection(const SettingsView& view);

// Fills the eight editor fields from the rule; nothing is saved.
void loadApplicationProfileEditor(SettingsViewState& state, const ApplicationProfileRule& rule);
// Loads the stored profile of the application, else starts a new one for it.
void useCurrentApplication(SettingsViewState& state, const SuggestionSettingsModel& settings, const std::string& name,
                           const std::string& bundleIdentifier);
// Why the editor's profile cannot be saved as it is: its ID is not an application ID (the
// focused application's own ID, whatever it looks like, always is one), or its instructions are
// longer than 600 characters, which would cut them.
std::optional<std::string> applicationProfileIdentifierProblem(
    const SettingsViewState& state, const std::optional<std::string>& focusedApplicationIdentifier);
std::optional<std::string> applicationProfileInstructionsProblem(const SettingsViewState& state);

// Stores the editor's profile under its trimmed identifier, replacing the one stored there;
// a blank identifier or either problem above saves nothing, and an unchanged list is neither
// published nor written.
void saveApplicationProfile(const SettingsViewState& state, SuggestionSettingsModel& settings,
                            const std::optional<std::string>& focusedApplicationIdentifier = std::nullopt);

}  // namespace quillora
