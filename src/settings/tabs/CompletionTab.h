#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ShortcutType.h"
#include "core/SuggestionSettingsModel.h"
#include "platform/EventTaps.h"
#include "platform/ModifierFlags.h"

namespace quillora {

class SettingsView;

// One switch of the "Autocomplete" section: what it shows, the setter it writes through and the
// key that setter stores.
struct AutocompleteSwitch {
    std::string_view label;
    foundation::Published<bool> SuggestionSettingsModel::*reads;
    void (SuggestionSettingsModel::*writes)(bool);
    std::string_view storageKey;
    // The help icon's text at the row's trailing edge; empty for none.
    std::string_view help;
};

// The "Autocomplete" and "Accept Suggestions Shortcuts" sections of the Completion tab. Every
// switch is always shown and enabled; changing one never changes another from here.
struct CompletionTab {
    static constexpr std::string_view lowPowerHelp =
        "Low Power Mode pauses autocomplete predictions when this computer is on battery power or experiencing "
        "thermal throttling to conserve resources.";
    static constexpr std::string_view ultraLightHelp =
        "Ultra Light keeps model buffers smaller and pauses clipboard and screen context to minimize the active "
        "memory footprint.";

    static constexpr std::array<AutocompleteSwitch, 8> autocompleteSwitches{{
        {"Enable Globally",
         &SuggestionSettingsModel::isGloballyEnabled,
         &SuggestionSettingsModel::setGloballyEnabled,
         "quilloraGloballyEnabled",
         {}},
        {"Include Clipboard Context",
         &SuggestionSettingsModel::isClipboardContextEnabled,
         &SuggestionSettingsModel::setClipboardContextEnabled,
         "quilloraClipboardContextEnabled",
         {}},
        {"Low Power Mode", &SuggestionSettingsModel::isLowPowerModeEnabled,
         &SuggestionSettingsModel::setLowPowerModeEnabled, "quilloraLowPowerModeEnabled", lowPowerHelp},
        {"Ultra Light Mode", &SuggestionSettingsModel::isUltraLightModeEnabled,
         &SuggestionSettingsModel::setUltraLightModeEnabled, "quilloraUltraLightModeEnabled", ultraLightHelp},
        {"Screen-Aware Suggestions",
         &SuggestionSettingsModel::isScreenContextEnabled,
         &SuggestionSettingsModel::setScreenContextEnabled,
         "quilloraScreenContextEnabled",
         {}},
        {"Autocorrect Misspellings",
         &SuggestionSettingsModel::isAutocorrectEnabled,
         &SuggestionSettingsModel::setAutocorrectEnabled,
         "quilloraAutocorrectEnabled",
         {}},
        {"Emoji Shortcuts",
         &SuggestionSettingsModel::areEmojiSuggestionsEnabled,
         &SuggestionSettingsModel::setEmojiSuggestionsEnabled,
         "quilloraEmojiSuggestionsEnabled",
         {}},
        {"Multi-Line Suggestions",
         &SuggestionSettingsModel::isMultiLineEnabled,
         &SuggestionSettingsModel::setMultiLineEnabled,
         "quilloraMultiLineEnabled",
         {}},
    }};

    static constexpr std::string_view changeButton = "Change";
    static constexpr std::string_view resetButton = "Reset";
    // Under the key chip of a shortcut that another program already holds.
    static constexpr std::string_view takenShortcutNotice =
        "Another program, usually the window manager, already uses this shortcut. Choose another one.";
};

// "Accept Word", "Accept Phrase" or "Accept Full Suggestion".
std::string_view acceptanceShortcutTitle(ShortcutType type);

// Whether the key code or (for Tab) the modifiers differ from the type's default; the label plays
// no part.
bool isAcceptanceShortcutModified(ShortcutType type, std::uint16_t keyCode, ModifierFlags modifiers);

// What one shortcut row shows.
struct AcceptanceShortcutRow {
    ShortcutType type = ShortcutType::word;
    std::string_view title;
    std::string label;
    bool isModified = false;
    // The key recorder in place of "Change".
    bool isRecording = false;
    // Another program holds the chord: the notice shows under the key chip.
    bool isTaken = false;
    SuggestionSettingsModel::AcceptanceShortcut defaults;

    bool operator==(const AcceptanceShortcutRow&) const = default;
};

// The three rows, word, phrase and full.
std::vector<AcceptanceShortcutRow> acceptanceShortcutsSection(const SuggestionSettingsModel& settings,
                                                              std::optional<ShortcutType> recordingShortcutType,
                                                              const std::vector<platform::KeyChord>& takenChords);

// The three stored chords, word, phrase and full.
std::vector<platform::KeyChord> acceptanceShortcutChords(const SuggestionSettingsModel& settings);
// The rows as the view shows them: its recording row, and the chords the view's event taps found
// taken.
std::vector<AcceptanceShortcutRow> acceptanceShortcutsSection(const SettingsView& view);

}  // namespace quillora
