#include "settings/tabs/CompletionTab.h"

#include <algorithm>

#include "settings/frame/SettingsViewState.h"

namespace quillora {

std::string_view acceptanceShortcutTitle(ShortcutType type)
{
    switch (type) {
    case ShortcutType::word: return "Accept Word";
    case ShortcutType::phrase: return "Accept Phrase";
    case ShortcutType::full: return "Accept Full Suggestion";
    }
    return {};
}

bool isAcceptanceShortcutModified(ShortcutType type, std::uint16_t keyCode, ModifierFlags modifiers)
{
    const auto defaults = SuggestionSettingsModel::defaultAcceptanceShortcut(type);
    return keyCode != defaults.keyCode || modifiers != defaults.modifiers;
}

std::vector<AcceptanceShortcutRow> acceptanceShortcutsSection(const SuggestionSettingsModel& settings,
                                                              std::optional<ShortcutType> recordingShortcutType,
                                                              const std::vector<platform::KeyChord>& takenChords)
{
    std::vector<AcceptanceShortcutRow> rows;
    for (const ShortcutType type : allCases<ShortcutType>) {
        const auto shortcut = settings.acceptanceShortcut(type);
        const auto chord = platform::KeyChord::of(shortcut.keyCode, shortcut.modifiers);
        rows.push_back({
            .type = type,
            .title = acceptanceShortcutTitle(type),
            .label = shortcut.label,
            .isModified = isAcceptanceShortcutModified(type, shortcut.keyCode, shortcut.modifiers),
            .isRecording = recordingShortcutType == type,
            .isTaken = std::ranges::find(takenChords, chord) != takenChords.end(),
            .defaults = SuggestionSettingsModel::defaultAcceptanceShortcut(type),
        });
    }
    return rows;
}

std::vector<platform::KeyChord> acceptanceShortcutChords(const SuggestionSettingsModel& settings)
{
    std::vector<platform::KeyChord> chords;
    for (const ShortcutType type : allCases<ShortcutType>) {
        const auto shortcut = settings.acceptanceShortcut(type);
        chords.push_back(platform::KeyChord::of(shortcut.keyCode, shortcut.modifiers));
    }
    return chords;
}

void probeAcceptanceShortcuts(platform::EventTaps& eventTaps, const SuggestionSettingsModel& settings)
{
    eventTaps.probeKeyChords(acceptanceShortcutChords(settings));
}

void beginShortcutRecording(SettingsViewState& state, ShortcutType type) { state.recordingShortcutType = type; }

void cancelShortcutRecording(SettingsViewState& state) { state.recordingShortcutType.reset(); }

void applyRecordedShortcut(SettingsViewState& state, SuggestionSettingsModel& settings, ShortcutType type,
                           std::uint16_t keyCode, ModifierFlags modifiers, std::string_view label,
                           platform::EventTaps* eventTaps)
{
    settings.setAcceptanceShortcut(type, keyCode, modifiers, label);
    state.recordingShortcutType.reset();
    if (eventTaps) {
        probeAcceptanceShortcuts(*eventTaps, settings);
    }
}

void resetAcceptanceShortcut(SettingsViewState& state, SuggestionSettingsModel& settings, ShortcutType type,
                             platform::EventTaps* eventTaps)
{
    const auto defaults = SuggestionSettingsModel::defaultAcceptanceShortcut(type);
    settings.setAcceptanceShortcut(type, defaults.keyCode, defaults.modifiers, defaults.label);
    state.recordingShortcutType.reset();
    if (eventTaps) {
        probeAcceptanceShortcuts(*eventTaps, settings);
    }
}

}  // namespace quillora
