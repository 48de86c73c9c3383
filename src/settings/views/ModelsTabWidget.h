#pragma once

#include <QMessageBox>
#include <QPointer>
#include <array>

#include "core/CloudSuggestionProvider.h"
#include "settings/views/SettingsTabContent.h"

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace quillora {

class DownloadableModelCatalogWidget;
class SettingsLabel;
class SettingsLabeledRow;
class SettingsTwoLineValue;

// The Models tab: the "Engine", "Local Models" and "Cloud API Keys" sections, drawn from their
// presentations and forwarding every control to the view's actions.
class ModelsTabWidget final : public SettingsTabContent {
public:
    explicit ModelsTabWidget(Context context);
    ~ModelsTabWidget() override;

    void refresh() override;

    // --- Engine ---
    QComboBox* enginePicker() const { return enginePicker_; }
    SettingsLabeledRow* availabilityRow() const { return availabilityRow_; }
    QComboBox* refinementPicker() const { return refinementPicker_; }
    SettingsTwoLineValue* hybridStatus() const { return hybridStatus_; }
    SettingsTwoLineValue* cloudProvider() const { return cloudProvider_; }
    SettingsLabel* cloudWarning() const { return cloudWarning_; }
    // --- Local Models ---
    SettingsLabel* localCaption() const { return localCaption_; }
    SettingsLabel* noModelsText() const { return noModelsText_; }
    QComboBox* modelPicker() const { return modelPicker_; }
    QPushButton* deleteModelButton() const { return deleteModel_; }
    DownloadableModelCatalogWidget* catalogue() const { return catalogue_; }
    QPushButton* uploadButton() const { return upload_; }
    SettingsLabel* importMessage() const { return importMessage_; }
    QMessageBox* deletionAlert() const { return deletionAlert_.data(); }
    // --- Cloud API Keys ---
    QLineEdit* keyField(CloudSuggestionProvider provider) const;
    SettingsLabel* statusLine(CloudSuggestionProvider provider) const;
    QProgressBar* testSpinner(CloudSuggestionProvider provider) const;
    QLineEdit* modelIDField(CloudSuggestionProvider provider) const;
    QToolButton* advancedModelIDsToggle() const { return advancedToggle_; }
    QWidget* advancedModelIDs() const { return advancedGroup_; }

private:
    void buildEngineSection();
    void buildLocalModelsSection();
    void buildCloudKeysSection();
    void refreshEngine();
    void refreshLocalModels();
    void refreshCloudKeys();

    QComboBox* enginePicker_ = nullptr;
    SettingsLabeledRow* availabilityRow_ = nullptr;
    SettingsLabel* availability_ = nullptr;
    SettingsLabeledRow* refinementRow_ = nullptr;
    QComboBox* refinementPicker_ = nullptr;
    SettingsLabeledRow* hybridStatusRow_ = nullptr;
    SettingsTwoLineValue* hybridStatus_ = nullptr;
    SettingsLabel* promptSummary_ = nullptr;
    SettingsLabeledRow* cloudProviderRow_ = nullptr;
    SettingsTwoLineValue* cloudProvider_ = nullptr;
    SettingsLabel* cloudWarning_ = nullptr;

    SettingsLabel* localCaption_ = nullptr;
    SettingsLabel* noModelsText_ = nullptr;
    SettingsLabeledRow* modelRow_ = nullptr;
    QComboBox* modelPicker_ = nullptr;
    QPushButton* deleteModel_ = nullptr;
    DownloadableModelCatalogWidget* catalogue_ = nullptr;
    QPushButton* upload_ = nullptr;
    SettingsLabel* importMessage_ = nullptr;
    QPointer<QMessageBox> deletionAlert_;

    std::array<QLineEdit*, 3> keyFields_{};
    std::array<SettingsLabel*, 3> statusLines_{};
    std::array<QProgressBar*, 3> spinners_{};
    std::array<QLineEdit*, 3> modelIDFields_{};
    SettingsLabel* keyStorageSummary_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QWidget* advancedGroup_ = nullptr;
};

}  // namespace quillora
