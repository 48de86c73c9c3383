#pragma once

#include <vector>

#include "settings/tabs/AppsTab.h"
#include "settings/views/SettingsTabContent.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace quillora {

class AppProfileApplicationPickerWidget;
class SettingsLabel;
class SettingsTwoLineValue;

// The Apps tab: the disabled applications, and the profile editor over its saved profiles.
class AppsTabWidget final : public SettingsTabContent {
public:
    explicit AppsTabWidget(Context context);
    ~AppsTabWidget() override;

    void refresh() override;

    AppProfileApplicationPickerWidget* picker() const { return picker_; }
    SettingsLabel* noCurrentApplicationLabel() const { return noCurrentApplication_; }
    QWidget* currentApplicationRows() const { return currentApplication_; }
    SettingsTwoLineValue* currentApplicationValue() const { return currentApplicationValue_; }
    QPushButton* useCurrentApplicationButton() const { return useCurrentApplication_; }
    QLineEdit* displayNameField() const { return displayName_; }
    QCheckBox* autocompleteSwitch() const { return autocomplete_; }
    QComboBox* lengthPicker() const { return length_; }
    QComboBox* contextPicker() const { return context_; }
    QComboBox* autocorrectPicker() const { return autocorrect_; }
    QComboBox* emojiPicker() const { return emoji_; }
    QPlainTextEdit* instructionsField() const { return instructions_; }
    QPushButton* saveButton() const { return save_; }
    SettingsLabel* identifierProblemLabel() const { return identifierProblem_; }
    SettingsLabel* instructionsCounterLabel() const { return instructionsCounter_; }
    SettingsLabel* instructionsProblemLabel() const { return instructionsProblem_; }
    QWidget* profileList() const { return profileList_; }

private:
    void buildEditor();
    void rebuildDisabledApps(const DisabledAppsSection& section);
    void rebuildProfiles(const ApplicationProfilesSection& section);
    void fitInstructionsHeight();

    DisabledAppsSection shownDisabledApps_;
    std::vector<ApplicationProfileRow> shownProfiles_;
    std::optional<std::string> shownProfilesEmptyText_;
    bool isFirstRefresh_ = true;

    SettingsLabel* noCurrentApplication_ = nullptr;
    QWidget* currentApplication_ = nullptr;
    SettingsTwoLineValue* currentApplicationValue_ = nullptr;
    QPushButton* useCurrentApplication_ = nullptr;
    AppProfileApplicationPickerWidget* picker_ = nullptr;
    QLineEdit* displayName_ = nullptr;
    QCheckBox* autocomplete_ = nullptr;
    QComboBox* length_ = nullptr;
    QComboBox* context_ = nullptr;
    QComboBox* autocorrect_ = nullptr;
    QComboBox* emoji_ = nullptr;
    QPlainTextEdit* instructions_ = nullptr;
    QPushButton* save_ = nullptr;
    SettingsLabel* identifierProblem_ = nullptr;
    SettingsLabel* instructionsCounter_ = nullptr;
    SettingsLabel* instructionsProblem_ = nullptr;
    QWidget* profileList_ = nullptr;
    QVBoxLayout* profileListLayout_ = nullptr;
};

}  // namespace quillora
