#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Uuid.h"
#include "menubar/KeyringNotice.h"

namespace quillora {

class EncryptedWritingHistoryStore;
class KeyringAccess;
class LocalPersonalizationStore;
class SettingsView;
struct SettingsViewState;

// The "Dictionary & Memory" section of the Personalization tab: the personalization and history
// switches, the personal dictionary with its entry form, and the learned phrases. Everything
// shown comes from the two stores; every change goes to them at once, without confirmation.
struct DictionaryMemorySection {
    static constexpr std::string_view usePersonalizationLabel = "Use Local Personalization";
    static constexpr std::string_view learnFromAcceptedLabel = "Learn From Accepted Suggestions";
    static constexpr std::string_view saveWritingHistoryLabel = "Save Local Writing History";
    static constexpr std::string_view caption =
        "Dictionary entries can complete instantly near the caret. Memory is encrypted on this computer with a "
        "key held in the desktop keyring, and learned phrases prefer the app where you accepted them.";
    static constexpr std::string_view triggerPlaceholder = "Trigger, e.g. my email";
    static constexpr std::string_view notePlaceholder = "Optional note";
    static constexpr std::string_view addEntryButton = "Add Dictionary Entry";
    static constexpr std::string_view noEntriesText = "No dictionary entries yet.";
    static constexpr std::string_view learnedPhrasesLabel = "Learned Phrases";
    static constexpr std::string_view clearLearnedMemoryButton = "Clear Learned Memory";
    static constexpr std::string_view forgetPhraseHelp = "Forget this phrase";
    static constexpr std::size_t maximumLearnedPhraseRows = 8;

    // "Replacement, e.g. " and the support address.
    static std::string replacementPlaceholder();
};

struct DictionaryEntryRow {
    foundation::Uuid id;
    std::string trigger;
    std::string replacement;
    // Empty for none: the row then has two lines.
    std::string note;
    // "Remove <trigger>".
    std::string removeHelp;

    bool operator==(const DictionaryEntryRow&) const = default;
};

struct LearnedPhraseRow {
    std::string phrase;
    // The use count followed by "x".
    std::string count;

    bool operator==(const LearnedPhraseRow&) const = default;
};

struct DictionaryMemoryPresentation {
    bool isPersonalizationEnabled = false;
    bool learnsFromAcceptedCompletions = false;
    // Dimmed while personalization is off; it still shows its value.
    bool isLearnSwitchEnabled = false;
    bool isWritingHistoryEnabled = false;
    bool isAddEntryEnabled = false;
    // In the store's order; empty shows the no-entries text.
    std::vector<DictionaryEntryRow> entries;
    // At most eight, in the store's order; none hides the learned-phrases rows.
    std::vector<LearnedPhraseRow> learnedPhrases;
    // Why the history and learned phrases wait in memory, with the action that unlocks the
    // keyring; none while their keys can be had.
    std::optional<KeyringNotice> keyring;

    bool operator==(const DictionaryMemoryPresentation&) const = default;
};

// The add button needs a trigger and a replacement with visible text; the note may be blank.
bool canAddDictionaryEntry(const SettingsViewState& state);

DictionaryMemoryPresentation dictionaryMemorySection(const LocalPersonalizationStore& personalization,
                                                     const EncryptedWritingHistoryStore& history,
                                                     const SettingsViewState& state,
                                                     const KeyringAccess* keyring = nullptr);
// The section as the view shows it; none without the two stores.
std::optional<DictionaryMemoryPresentation> dictionaryMemorySection(const SettingsView& view);

}  // namespace quillora
