#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ApplicationProfileRule.h"
#include "core/CloudSuggestionProvider.h"
#include "core/DisabledApplicationRule.h"
#include "core/MenuBarDisplayMode.h"
#include "core/QuilloraAppearanceTheme.h"
#include "core/ShortcutType.h"
#include "core/SuggestionConfiguration.h"
#include "core/SuggestionContextMode.h"
#include "core/SuggestionEngineKind.h"
#include "core/SuggestionLanguagePreference.h"
#include "core/SuggestionSettingsProviding.h"
#include "core/SuggestionWordCountPreset.h"
#include "foundation/Published.h"
#include "foundation/Subscription.h"
#include "platform/ModifierFlags.h"
#include "platform/UserDefaults.h"

namespace quillora {

// The one store of every user setting, over the user-defaults domain. Construction reads
// every key, normalises what it read (clamps, trimming, de-duplication, sorting, defaults
// for unusable values) and writes the clean values straight back, so that the domain heals
// on the first launch. Nothing is re-read later.
//
// Each setting is an observable property. The set operations do nothing for an unchanged
// value and otherwise assign the property and write its key at once. Assigning a property
// directly notifies its observers but stores nothing, except `userName`, whose every
// assignment is written at once; the debounce, the focus poll interval and the ghost-text
// colour change only through the domain, taking effect at the next launch.
//
// Main thread only: construction, every read and every write.
class SuggestionSettingsModel final : public SuggestionSettingsProviding {
public:
    // One accept shortcut: a virtual key code, modifier flags (kept as given, unmasked) and
    // the label shown for it.
    struct AcceptanceShortcut {
        uint16_t keyCode = 0;
        ModifierFlags modifiers = 0;
        std::string label{};

        bool operator==(const AcceptanceShortcut&) const = default;
    };

    explicit SuggestionSettingsModel(platform::UserDefaults& userDefaults,
                                     const SuggestionConfiguration& configuration = SuggestionConfiguration());
    SuggestionSettingsModel(const SuggestionSettingsModel&) = delete;
    SuggestionSettingsModel& operator=(const SuggestionSettingsModel&) = delete;

    // --- Observable properties ------------------------------------------------------------

    foundation::Published<bool> isGloballyEnabled;
    // Whether the field-edge activation indicator is shown.
    foundation::Published<bool> showIndicator;
    // Whether the ghost text carries the accept hint.
    foundation::Published<bool> showSuggestionHint;
    // Unique, trimmed, non-empty bundle identifiers and display names, sorted by display
    // name (localized, ignoring case), then by bundle identifier.
    foundation::Published<std::vector<DisabledApplicationRule>> disabledAppRules;
    // Unique and sorted like the rules; custom instructions cleaned and capped.
    foundation::Published<std::vector<ApplicationProfileRule>> applicationProfiles;
    // Six upper-case hexadecimal digits without "#"; none for the default colour.
    foundation::Published<std::optional<std::string>> customSuggestionTextColorHex;
    foundation::Published<SuggestionEngineKind> selectedEngine;
    // The hosted provider that refines local suggestions in the hybrid engine.
    foundation::Published<CloudSuggestionProvider> selectedHybridCloudProvider;
    foundation::Published<SuggestionWordCountPreset> selectedWordCountPreset;
    foundation::Published<bool> isClipboardContextEnabled;
    foundation::Published<bool> isScreenContextEnabled;
    // The effective low-power flag: the manual switch, or automatic low power enabled and
    // active. Derived; set only by the three low-power operations.
    foundation::Published<bool> isLowPowerModeEnabled;
    // Whether low power may switch itself on.
    foundation::Published<bool> isAutomaticLowPowerModeEnabled;
    // Whether automatic low power is in force now; never stored, false at every launch.
    foundation::Published<bool> isAutomaticLowPowerModeActive;
    foundation::Published<bool> isUltraLightModeEnabled;
    foundation::Published<bool> isAutocorrectEnabled;
    foundation::Published<bool> areEmojiSuggestionsEnabled;
    foundation::Published<bool> isMultiLineEnabled;
    // Most recent first; at most 20 distinct emoji.
    foundation::Published<std::vector<std::string>> recentEmojiSelections;
    // The forced writing mode; none means automatic detection.
    foundation::Published<std::optional<SuggestionContextMode>> contextModeOverride;
    foundation::Published<SuggestionLanguagePreference> writingLanguagePreference;
    foundation::Published<MenuBarDisplayMode> menuBarDisplayMode;
    foundation::Published<QuilloraAppearanceTheme> appearanceTheme;
    // The user's name for prompts, as typed (not trimmed). Every assignment is stored.
    foundation::Published<std::string> userName;
    // At most 10 cleaned rules, distinct ignoring case.
    foundation::Published<std::vector<std::string>> writingStyleRules;
    // The base debounce, 10 to 500 ms.
    foundation::Published<int64_t> debounceMilliseconds;
    // The focus polling interval, 10 to 500 ms and not below the configuration's.
    foundation::Published<int64_t> focusPollIntervalMilliseconds;
    // The three accept shortcuts: the next word, the next phrase, the whole suggestion.
    foundation::Published<uint16_t> acceptanceKeyCode;
    foundation::Published<std::string> acceptanceKeyLabel;
    foundation::Published<ModifierFlags> acceptanceKeyModifiers;
    foundation::Published<uint16_t> phraseAcceptanceKeyCode;
    foundation::Published<ModifierFlags> phraseAcceptanceKeyModifiers;
    foundation::Published<std::string> phraseAcceptanceKeyLabel;
    foundation::Published<uint16_t> fullAcceptanceKeyCode;
    foundation::Published<ModifierFlags> fullAcceptanceKeyModifiers;
    foundation::Published<std::string> fullAcceptanceKeyLabel;
    // Not stored: whether each provider's saved API key worked in its last connection test of
    // this run. A provider without an entry has a key nobody has tested since it was saved.
    foundation::Published<std::map<CloudSuggestionProvider, bool>> cloudKeyTestResults;

    // The user's own low-power switch, as stored.
    bool manualLowPowerModeEnabled() const { return manualLowPowerModeEnabled_; }

    // --- Set operations -------------------------------------------------------------------

    void setGloballyEnabled(bool enabled);
    void setShowSuggestionHint(bool shown);
    // An engine this system cannot run (isSelectable) changes nothing.
    void setSelectedEngine(SuggestionEngineKind engine);
    void setSelectedWordCountPreset(SuggestionWordCountPreset preset);
    void setSelectedHybridCloudProvider(CloudSuggestionProvider provider);
    void setClipboardContextEnabled(bool enabled);
    void setScreenContextEnabled(bool enabled);
    void setUltraLightModeEnabled(bool enabled);
    void setAutocorrectEnabled(bool enabled);
    void setMultiLineEnabled(bool enabled);
    void setEmojiSuggestionsEnabled(bool enabled);
    void setContextModeOverride(std::optional<SuggestionContextMode> mode);
    void setWritingLanguagePreference(SuggestionLanguagePreference preference);
    void setMenuBarDisplayMode(MenuBarDisplayMode mode);
    void setAppearanceTheme(QuilloraAppearanceTheme theme);
    // The outcome of a connection test of the provider's saved key; none when the key changed
    // or went, so that it counts as untested again.
    void recordCloudKeyTest(CloudSuggestionProvider provider, std::optional<bool> worked);

    // Store only; the caller assigns the property first.
    void persistShowIndicator(bool shown);
    // Store only: an empty list removes the key; a list that cannot be encoded writes nothing.
    void saveApplicationProfiles(const std::vector<ApplicationProfileRule>& profiles);
    void saveDisabledAppRules(const std::vector<DisabledApplicationRule>& rules);

    // The user's low-power switch. Switching it off while automatic low power holds the
    // mode on also turns the automatic mode off, so that the mode stays off.
    void setLowPowerModeEnabled(bool enabled);
    // Whether low power may switch itself on; turning it off ends automatic low power.
    void setAutomaticLowPowerModeEnabled(bool enabled);
    // The power-condition monitor's verdict; in force only while the automatic mode is
    // enabled. Not stored.
    void setAutomaticLowPowerModeActive(bool active);

    // Cleans the rules; an empty list (also after cleaning) removes the stored rules.
    void setWritingStyleRules(const std::vector<std::string>& rules);
    // Appends a rule; with 10 rules already the new one falls away.
    void addWritingStyleRule(const std::string& rule);

    // --- Per-application rules and profiles -----------------------------------------------
    // Bundle identifiers are compared whole and case-sensitively; only the argument is
    // trimmed. An absent or blank identifier changes nothing and finds nothing.

    // Whether a disabled rule or a disabling profile names the application (the catalogue's
    // default-disabled applications play no part).
    bool isAutocompleteDisabled(std::optional<std::string_view> bundleIdentifier) const;
    // Adds or renames a rule; a blank display name becomes the bundle identifier.
    void addDisabledApplication(std::string_view bundleIdentifier, std::string_view displayName);
    void removeDisabledApplication(std::optional<std::string_view> bundleIdentifier);
    std::optional<ApplicationProfileRule> applicationProfile(std::optional<std::string_view> bundleIdentifier) const;
    // Saves the profiles even when the flag already had the value.
    void setApplicationProfileAutocompleteEnabled(std::optional<std::string_view> bundleIdentifier, bool enabled);
    void removeApplicationProfile(std::optional<std::string_view> bundleIdentifier);

    // The text trimmed of whitespace and newlines, or the fallback when nothing is left.
    static std::string trimmedOrFallback(std::string_view text, std::string_view fallback);
    // Custom instructions cleaned like prompt context; beyond 600 characters cut to 597,
    // trimmed and ended with "...".
    static std::string truncatedCustomInstructions(std::string_view instructions);
    static constexpr size_t maxCustomInstructionCharacters = 600;
    // The characters of the instructions once cleaned, before any cut.
    static size_t customInstructionCharacterCount(std::string_view instructions);
    // Six upper-case hexadecimal digits (blanks and "#" removed), or none when the value is
    // anything else.
    static std::optional<std::string> normalizedSuggestionTextColorHex(const std::optional<std::string>& value);
    // By display name (localized, ignoring case), then by bundle identifier.
    static void sortApplicationProfilesByDisplayName(std::vector<ApplicationProfileRule>& profiles);

    // --- Accept shortcuts -----------------------------------------------------------------

    // Tab, Shift+Tab and Ctrl+Tab for word, phrase and full. The whole suggestion's key is
    // not Alt+Tab, which the window managers of the common desktops keep for themselves.
    static AcceptanceShortcut defaultAcceptanceShortcut(ShortcutType type);
    AcceptanceShortcut acceptanceShortcut(ShortcutType type) const;
    // The label is written in the desktop's notation: the modifiers' names and the label's
    // key name, or the key's name ("Tab", "Space", ...) or "Key " and the code when it has
    // none. An identical shortcut changes nothing; otherwise the code, modifiers and label
    // are assigned in that order and stored. Key codes, clashes between shortcuts and plain
    // typing keys are not checked here.
    void setAcceptanceShortcut(ShortcutType type, uint16_t keyCode, ModifierFlags modifiers, std::string_view label);

    // --- Snapshots ------------------------------------------------------------------------

    SuggestionSettingsSnapshot snapshot() const override;
    // Delivers the current snapshot on subscription and a new one whenever one of the
    // settings it holds is assigned a value that changes it; never two equal ones in a row.
    // Built from the delivered values, so it may outlive the store.
    foundation::Publisher<SuggestionSettingsSnapshot> snapshotPublisher() const override;
    // Moves the emoji (trimmed; at most 8 characters with an emoji scalar, else ignored) to
    // the front of the recent list, keeping at most 20.
    void recordRecentEmojiSelection(const std::string& emoji) override;

private:
    struct SnapshotSource;

    void load(const SuggestionConfiguration& configuration);
    void writeBack();
    template <class Visitor>
    void visitSnapshotProperties(Visitor&& visit) const;
    void recomputeLowPowerMode();

    void store(std::string_view key, platform::UserDefaultsValue value);
    void remove(std::string_view key);
    void storeOptional(std::string_view key, const std::optional<std::string_view>& value);
    void storeContextModeOverride();
    void storeWritingStyleRules();
    void storeRecentEmojiSelections();
    void storeAcceptanceShortcut(ShortcutType type);
    // At load: the whole-suggestion key of earlier versions' default becomes today's default.
    void replaceFormerFullAcceptanceDefault(const std::optional<std::string>& storedLabel);
    template <class Record>
    void saveList(std::string_view key, const std::vector<Record>& records);

    platform::UserDefaults& userDefaults_;
    bool manualLowPowerModeEnabled_ = false;
    // Declared last: ends before the properties it watches.
    foundation::Subscription userNameWriter_;
};

}  // namespace quillora
