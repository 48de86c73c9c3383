#include "settings/tabs/DictionaryMemorySection.h"

#include <algorithm>

#include "core/BuildConfiguration.h"
#include "foundation/Text.h"
#include "personalization/EncryptedWritingHistoryStore.h"
#include "personalization/LocalPersonalizationStore.h"
#include "settings/SettingsView.h"

namespace quillora {

std::string DictionaryMemorySection::replacementPlaceholder()
{
    return "Replacement, e.g. " + std::string(buildConfiguration::supportEmailAddress);
}

bool canAddDictionaryEntry(const SettingsViewState& state)
{
    return !foundation::text::trim(state.dictionaryTrigger).empty() &&
           !foundation::text::trim(state.dictionaryReplacement).empty();
}

DictionaryMemoryPresentation dictionaryMemorySection(const LocalPersonalizationStore& personalization,
                                                     const EncryptedWritingHistoryStore& history,
                                                     const SettingsViewState& state, const KeyringAccess* keyring)
{
    DictionaryMemoryPresentation shown;
    shown.isPersonalizationEnabled = personalization.isEnabled().value();
    shown.learnsFromAcceptedCompletions = personalization.learnsFromAcceptedCompletions().value();
    shown.isLearnSwitchEnabled = shown.isPersonalizationEnabled;
    shown.isWritingHistoryEnabled = history.isEnabled();
    shown.isAddEntryEnabled = canAddDictionaryEntry(state);
    for (const PersonalDictionaryEntry& entry : personalization.dictionaryEntries().value()) {
        shown.entries.push_back({entry.id, entry.trigger, entry.replacement, entry.note, "Remove " + entry.trigger});
    }
    const auto& phrases = personalization.learnedPhrases().value();
    const std::size_t shownPhrases = std::min(phrases.size(), DictionaryMemorySection::maximumLearnedPhraseRows);
    for (std::size_t index = 0; index < shownPhrases; ++index) {
        shown.learnedPhrases.push_back({phrases[index].phrase, std::to_string(phrases[index].count) + "x"});
    }
    if (keyring != nullptr) {
        shown.keyring = keyringNotice(keyring->problem().value(), keyring->isOpening().value());
    }
    return shown;
}

std::optional<DictionaryMemoryPresentation> dictionaryMemorySection(const SettingsView& view)
{
    const auto& services = view.services();
    if (!services.personalizationStore || !services.writingHistoryStore) {
        return std::nullopt;
    }
    return dictionaryMemorySection(*services.personalizationStore, *services.writingHistoryStore, view.state(),
                                   services.keyringAccess.get());
}

void SettingsView::openKeyring()
{
    if (services_.keyringAccess) {
        (void)services_.keyringAccess->open();
    }
}

void SettingsView::addDictionaryEntry()
{
    if (services_.personalizationStore) {
        const SettingsViewState& form = state();
        services_.personalizationStore->addDictionaryEntry(form.dictionaryTrigger, form.dictionaryReplacement,
                                                           form.dictionaryNote);
    }
    updateState([](SettingsViewState& form) {
        form.dictionaryTrigger.clear();
        form.dictionaryReplacement.clear();
        form.dictionaryNote.clear();
    });
}

}  // namespace quillora
