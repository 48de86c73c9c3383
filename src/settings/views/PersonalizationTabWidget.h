#pragma once

#include <vector>

#include "settings/tabs/DictionaryMemorySection.h"
#include "settings/views/SettingsTabContent.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quillora {

class SettingsLabel;
class SwitchToggle;
class TagsInputWidget;

// The Personalization tab: the three writing-preference pickers with their texts, the profile's
// style rules with their counter, suggestions and "Clear", and "Dictionary & Memory" with its
// switches, entry form, entries and learned phrases. The form's text lives in the view state and
// survives a tab switch; the rule editor's typed text does not.
class PersonalizationTabWidget final : public SettingsTabContent {
public:
    explicit PersonalizationTabWidget(Context context);
    ~PersonalizationTabWidget() override;

    void refresh() override;

    QComboBox* lengthPicker() const { return length_; }
    QComboBox* writingContextPicker() const { return context_; }
    SettingsLabel* writingContextCaption() const { return contextCaption_; }
    QComboBox* writingLanguagePicker() const { return language_; }
    SettingsLabel* writingLanguageCaption() const { return languageCaption_; }

    SettingsLabel* ruleCounter() const { return counter_; }
    TagsInputWidget* rulesEditor() const { return rules_; }
    const std::vector<QPushButton*>& suggestionButtons() const { return suggestions_; }
    QPushButton* clearRulesButton() const { return clearRules_; }

    SwitchToggle* personalizationSwitch() const { return personalizationSwitch_; }
    SwitchToggle* learnSwitch() const { return learnSwitch_; }
    SwitchToggle* historySwitch() const { return historySwitch_; }
    QLineEdit* triggerField() const { return trigger_; }
    QLineEdit* replacementField() const { return replacement_; }
    QLineEdit* noteField() const { return note_; }
    QPushButton* addEntryButton() const { return addEntry_; }
    // The entry rows, or the no-entries text, in order.
    QWidget* entriesArea() const { return entries_; }
    SettingsLabel* noEntriesText() const { return noEntries_; }
    // The "Learned Phrases" row and the phrase rows; hidden without phrases.
    QWidget* learnedPhrasesArea() const { return phrases_; }
    QPushButton* clearLearnedMemoryButton() const { return clearPhrases_; }

private:
    void buildPreferencesSection();
    void buildProfileSection();
    void buildDictionarySection();
    void showEntries(const std::vector<DictionaryEntryRow>& entries);
    void showPhrases(const std::vector<LearnedPhraseRow>& phrases);

    QComboBox* length_ = nullptr;
    QComboBox* context_ = nullptr;
    SettingsLabel* contextCaption_ = nullptr;
    QComboBox* language_ = nullptr;
    SettingsLabel* languageCaption_ = nullptr;

    SettingsLabel* counter_ = nullptr;
    TagsInputWidget* rules_ = nullptr;
    std::vector<QPushButton*> suggestions_;
    QPushButton* clearRules_ = nullptr;

    SwitchToggle* personalizationSwitch_ = nullptr;
    SwitchToggle* learnSwitch_ = nullptr;
    SwitchToggle* historySwitch_ = nullptr;
    QLineEdit* trigger_ = nullptr;
    QLineEdit* replacement_ = nullptr;
    QLineEdit* note_ = nullptr;
    QPushButton* addEntry_ = nullptr;
    QWidget* entries_ = nullptr;
    QVBoxLayout* entryRows_ = nullptr;
    SettingsLabel* noEntries_ = nullptr;
    QWidget* phrases_ = nullptr;
    QVBoxLayout* phraseRows_ = nullptr;
    QPushButton* clearPhrases_ = nullptr;
    QWidget* keyring_ = nullptr;
    SettingsLabel* keyringTitle_ = nullptr;
    SettingsLabel* keyringDetail_ = nullptr;
    QPushButton* openKeyring_ = nullptr;
    std::vector<DictionaryEntryRow> shownEntries_;
    std::vector<LearnedPhraseRow> shownPhrases_;
};

}  // namespace quillora
