#include "settings/tabs/CompletionTab.h"

#include <algorithm>

#include "settings/SettingsView.h"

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

std::vector<AcceptanceShortcutRow> acceptanceShortcutsSection(const SettingsView& view)
{
    static const std::vector<platform::KeyChord> none;
    const platform::EventTaps* taps = view.eventTaps();
    return acceptanceShortcutsSection(*view.services().suggestionSettings, view.state().recordingShortcutType,
                                      taps ? taps->takenKeyChords().value() : none);
}

void SettingsView::beginShortcutRecording(ShortcutType type)
{
    updateState([type](SettingsViewState& state) { state.recordingShortcutType = type; });
}

void SettingsView::cancelShortcutRecording()
{
    updateState([](SettingsViewState& state) { state.recordingShortcutType.reset(); });
}

void SettingsView::applyRecordedShortcut(ShortcutType type, std::uint16_t keyCode, ModifierFlags modifiers,
                                         std::string_view label)
{
    if (services_.suggestionSettings) {
        services_.suggestionSettings->setAcceptanceShortcut(type, keyCode, modifiers, label);
    }
    cancelShortcutRecording();
    probeAcceptanceShortcuts();
}

void SettingsView::resetAcceptanceShortcut(ShortcutType type)
{
    const auto defaults = SuggestionSettingsModel::defaultAcceptanceShortcut(type);
    applyRecordedShortcut(type, defaults.keyCode, defaults.modifiers, defaults.label);
}

void SettingsView::probeAcceptanceShortcuts()
{
    if (eventTaps_ && services_.suggestionSettings) {
        eventTaps_->probeKeyChords(acceptanceShortcutChords(*services_.suggestionSettings));
    }
}

}  // namespace quillora
