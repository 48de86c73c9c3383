#include "settings/views/ModelsTabWidget.h"

#include "platform/linux/QtText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/SuggestionSettingsModel.h"
#include "engines/FoundationModelAvailabilityService.h"
#include "local_models/RuntimeBootstrapModel.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuSymbols.h"
#include "menubar/views/PaletteFollower.h"
#include "settings/SettingsView.h"
#include "settings/controls/DownloadableModelCatalogView.h"
#include "settings/tabs/CloudAPIKeysSection.h"
#include "settings/tabs/EngineSection.h"
#include "settings/tabs/LocalModelsSection.h"
#include "settings/views/DownloadableModelCatalogWidget.h"
#include "settings/views/SettingsForm.h"

namespace quillora {

namespace {

std::size_t indexOf(CloudSuggestionProvider provider) { return static_cast<std::size_t>(provider); }

// A row of the card that holds one widget across its width.
QWidget* wholeRow(QWidget* content)
{
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return row;
}

// Sets the combo box's current item to the one whose data is `value`, without signals.
void selectData(QComboBox* box, const QVariant& value)
{
    const int index = box->findData(value);
    if (index != box->currentIndex()) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(index);
    }
}

void setTextIfChanged(QLineEdit* field, const std::string& text)
{
    const QString value = QString::fromStdString(text);
    if (field->text() != value) {
        field->setText(value);
    }
}

}  // namespace

ModelsTabWidget::ModelsTabWidget(Context context) : SettingsTabContent(std::move(context))
{
    buildEngineSection();
    buildLocalModelsSection();
    buildCloudKeysSection();

    const auto& services = view().services();
    observe(view().viewState().publisher());
    observe(services.suggestionSettings->selectedEngine.publisher());
    observe(services.suggestionSettings->selectedHybridCloudProvider.publisher());
    observe(services.suggestionSettings->isClipboardContextEnabled.publisher());
    observe(services.suggestionSettings->isScreenContextEnabled.publisher());
    observe(services.suggestionSettings->isUltraLightModeEnabled.publisher());
    if (services.foundationModelAvailabilityService) {
        observe(services.foundationModelAvailabilityService->state.publisher());
    }
    if (services.runtimeModel) {
        observe(services.runtimeModel->publishedAvailableModels().publisher());
        observe(services.runtimeModel->publishedSelectedModelFilename().publisher());
    }
    refresh();
}

ModelsTabWidget::~ModelsTabWidget()
{
    if (deletionAlert_) {
        deletionAlert_->disconnect();
        delete deletionAlert_;
    }
}

void ModelsTabWidget::buildEngineSection()
{
    SettingsFormSection& engine = section(0);
    enginePicker_ = new QComboBox;
    auto* engines = new QStandardItemModel(enginePicker_);
    for (const SuggestionEngineKind kind : allCases<SuggestionEngineKind>) {
        auto* item = new QStandardItem(platform::qtText(displayName(kind)));
        item->setData(static_cast<int>(kind), Qt::UserRole);
        engines->appendRow(item);
    }
    enginePicker_->setModel(engines);
    engine.addRow(new SettingsLabeledRow(platform::qtText(EngineSection::enginePickerTitle), enginePicker_));
    QObject::connect(enginePicker_, &QComboBox::activated, enginePicker_, [this](int index) {
        view().selectEngine(static_cast<SuggestionEngineKind>(enginePicker_->itemData(index).toInt()));
    });

    availability_ = new SettingsLabel({}, SettingsTextStyle::body, MenuColor::secondaryLabel);
    availability_->setWordWrap(true);
    availabilityRow_ = new SettingsLabeledRow(platform::qtText(EngineSection::availabilityLabel), availability_);
    engine.addRow(availabilityRow_);

    refinementPicker_ = new QComboBox;
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        refinementPicker_->addItem(platform::qtText(displayName(provider)), static_cast<int>(provider));
    }
    refinementRow_ =
        new SettingsLabeledRow(platform::qtText(EngineSection::refinementProviderPickerTitle), refinementPicker_);
    engine.addRow(refinementRow_);
    QObject::connect(refinementPicker_, &QComboBox::activated, refinementPicker_, [this](int index) {
        view().selectHybridCloudProvider(
            static_cast<CloudSuggestionProvider>(refinementPicker_->itemData(index).toInt()));
    });
    hybridStatus_ = new SettingsTwoLineValue;
    hybridStatusRow_ = new SettingsLabeledRow(platform::qtText(EngineSection::hybridStatusLabel), hybridStatus_);
    engine.addRow(hybridStatusRow_);
    promptSummary_ = makeSettingsCaption({});
    engine.addRow(wholeRow(promptSummary_));

    cloudProvider_ = new SettingsTwoLineValue;
    cloudProviderRow_ = new SettingsLabeledRow(platform::qtText(EngineSection::cloudProviderLabel), cloudProvider_);
    engine.addRow(cloudProviderRow_);
    cloudWarning_ = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::orange);
    cloudWarning_->setWordWrap(true);
    engine.addRow(wholeRow(cloudWarning_));
}

void ModelsTabWidget::buildLocalModelsSection()
{
    SettingsFormSection& local = section(1);
    localCaption_ = makeSettingsCaption({});
    local.addRow(wholeRow(localCaption_));
    noModelsText_ = new SettingsLabel(platform::qtText(LocalModelsSection::noModelsText), SettingsTextStyle::body,
                                      MenuColor::secondaryLabel);
    noModelsText_->setWordWrap(true);
    local.addRow(wholeRow(noModelsText_));

    auto* pickerValue = new QWidget;
    auto* pickerLine = new QHBoxLayout(pickerValue);
    pickerLine->setContentsMargins(0, 0, 0, 0);
    pickerLine->setSpacing(8);
    modelPicker_ = new QComboBox(pickerValue);
    modelPicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    modelPicker_->setAccessibleName(platform::qtText(LocalModelsSection::selectedModelPickerTitle));
    deleteModel_ = new QPushButton(platform::qtText(LocalModelsSection::deleteModelButton), pickerValue);
    pickerLine->addWidget(modelPicker_);
    pickerLine->addWidget(deleteModel_);
    modelRow_ = new SettingsLabeledRow(platform::qtText(LocalModelsSection::selectedModelPickerTitle), pickerValue);
    local.addRow(modelRow_);
    QObject::connect(modelPicker_, &QComboBox::activated, modelPicker_, [this](int index) {
        view().selectLocalModel(modelPicker_->itemData(index).toString().toStdString());
    });
    QObject::connect(deleteModel_, &QPushButton::clicked, deleteModel_, [this] {
        const auto& services = view().services();
        if (!services.runtimeModel) {
            return;
        }
        const std::string selected = modelPicker_->currentData().toString().toStdString();
        for (const RuntimeModelOption& model : services.runtimeModel->availableModels()) {
            if (model.filename == selected) {
                view().requestModelDeletion(model);
            }
        }
    });

    if (view().services().modelDownloadManager) {
        catalogue_ = new DownloadableModelCatalogWidget(localModelsCatalogue(view()), view().urlOpener());
        local.addRow(wholeRow(catalogue_));
    }

    auto* folderValue = new QWidget;
    auto* folderColumn = new QVBoxLayout(folderValue);
    folderColumn->setContentsMargins(0, 0, 0, 0);
    folderColumn->setSpacing(8);
    auto* note = makeSettingsCaption(platform::qtText(LocalModelsSection::localFolderNote));
    note->setAlignment(Qt::AlignRight);
    folderColumn->addWidget(note);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* open = new QPushButton(platform::qtText(LocalModelsSection::openLocalFolderButton));
    upload_ = new QPushButton;
    auto* refreshButton = new QPushButton(platform::qtText(LocalModelsSection::refreshButton));
    buttons->addStretch();
    buttons->addWidget(open);
    buttons->addWidget(upload_);
    buttons->addWidget(refreshButton);
    folderColumn->addLayout(buttons);
    importMessage_ = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::secondaryLabel);
    importMessage_->setAlignment(Qt::AlignRight);
    importMessage_->setWordWrap(true);
    importMessage_->setTextFormat(Qt::PlainText);
    folderColumn->addWidget(importMessage_);
    local.addRow(new SettingsLabeledRow(platform::qtText(LocalModelsSection::localFolderLabel), folderValue));
    QObject::connect(open, &QPushButton::clicked, open, [this] { view().openLocalModelFolder(); });
    QObject::connect(upload_, &QPushButton::clicked, upload_, [this] { view().presentLocalModelUploadPanel(); });
    QObject::connect(refreshButton, &QPushButton::clicked, refreshButton, [this] { view().refreshLocalModels(); });
}

void ModelsTabWidget::buildCloudKeysSection()
{
    SettingsFormSection& keys = section(2);
    keys.addRow(wholeRow(makeSettingsCaption(platform::qtText(CloudAPIKeysSection::note))));
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        auto* block = new QWidget;
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 2, 0, 2);
        column->setSpacing(4);
        auto* field = new QLineEdit(block);
        field->setPlaceholderText(QString::fromStdString(keyFieldLabel(provider)));
        field->setAccessibleName(QString::fromStdString(keyFieldLabel(provider)));
        field->setEchoMode(QLineEdit::Password);
        field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        column->addWidget(field);
        auto* statusLine = new QHBoxLayout;
        statusLine->setSpacing(8);
        auto* status = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::secondaryLabel, block);
        status->setTextFormat(Qt::PlainText);
        auto* spinner = new QProgressBar(block);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(16, 6);
        statusLine->addWidget(status);
        statusLine->addWidget(spinner);
        statusLine->addStretch();
        column->addLayout(statusLine);
        keys.addRow(block);
        keyFields_[indexOf(provider)] = field;
        statusLines_[indexOf(provider)] = status;
        spinners_[indexOf(provider)] = spinner;
        QObject::connect(field, &QLineEdit::textEdited, field, [this, provider](const QString& text) {
            view().setCloudKeyText(provider, text.toStdString());
        });
    }

    auto* buttonsRow = new QWidget;
    auto* buttons = new QHBoxLayout(buttonsRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    auto* save = new QPushButton(platform::qtText(CloudAPIKeysSection::saveKeysButton));
    setPaletteSymbolIcon(*save, CloudAPIKeysSection::saveKeysSymbol, MenuColor::secondaryLabel, 12);
    auto* clear = new QPushButton(platform::qtText(CloudAPIKeysSection::clearKeysButton));
    buttons->addWidget(save);
    buttons->addWidget(clear);
    buttons->addStretch();
    keys.addRow(buttonsRow);
    QObject::connect(save, &QPushButton::clicked, save, [this] { view().saveCloudProviderKeys(); });
    QObject::connect(clear, &QPushButton::clicked, clear, [this] { view().clearCloudProviderKeys(); });

    keyStorageSummary_ = makeSettingsCaption({});
    keys.addRow(wholeRow(keyStorageSummary_));

    auto* advanced = new QWidget;
    auto* advancedColumn = new QVBoxLayout(advanced);
    advancedColumn->setContentsMargins(0, 0, 0, 0);
    advancedToggle_ = new QToolButton(advanced);
    advancedToggle_->setText(platform::qtText(CloudAPIKeysSection::advancedModelIDsTitle));
    advancedToggle_->setCheckable(true);
    advancedToggle_->setChecked(false);
    advancedToggle_->setAutoRaise(true);
    advancedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advancedToggle_->setArrowType(Qt::RightArrow);
    advancedColumn->addWidget(advancedToggle_);
    advancedGroup_ = new QWidget(advanced);
    auto* group = new QVBoxLayout(advancedGroup_);
    group->setContentsMargins(0, 4, 0, 4);
    group->setSpacing(8);
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        auto* field = new QLineEdit(advancedGroup_);
        field->setPlaceholderText(QString::fromStdString(modelFieldLabel(provider)));
        field->setAccessibleName(QString::fromStdString(modelFieldLabel(provider)));
        group->addWidget(field);
        modelIDFields_[indexOf(provider)] = field;
        QObject::connect(field, &QLineEdit::textEdited, field, [this, provider](const QString& text) {
            view().setCloudModelIDText(provider, text.toStdString());
        });
    }
    auto* useDefaults = new QPushButton(platform::qtText(CloudAPIKeysSection::useDefaultsButton), advancedGroup_);
    useDefaults->setFont(SettingsTextStyles::font(SettingsTextStyle::caption));
    group->addWidget(useDefaults, 0, Qt::AlignLeft);
    advancedGroup_->setVisible(false);
    advancedColumn->addWidget(advancedGroup_);
    keys.addRow(advanced);
    QObject::connect(useDefaults, &QPushButton::clicked, useDefaults,
                     [this] { view().resetCloudModelIDsToDefaults(); });
    QObject::connect(advancedToggle_, &QToolButton::toggled, advancedToggle_, [this](bool expanded) {
        advancedToggle_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        advancedGroup_->setVisible(expanded);
    });
}

void ModelsTabWidget::refresh()
{
    refreshEngine();
    refreshLocalModels();
    refreshCloudKeys();
}

void ModelsTabWidget::refreshEngine()
{
    const EngineSectionPresentation engine = engineSection(view());
    auto* engines = static_cast<QStandardItemModel*>(enginePicker_->model());
    for (std::size_t index = 0; index < engine.engineItems.size(); ++index) {
        QStandardItem* item = engines->item(static_cast<int>(index));
        item->setEnabled(engine.engineItems[index].isEnabled);
        const QString title = QString::fromStdString(engine.engineItems[index].title);
        if (item->text() != title) {
            item->setText(title);
        }
    }
    selectData(enginePicker_, static_cast<int>(engine.selectedEngine));

    availabilityRow_->setVisible(engine.availability.has_value());
    availability_->setTextIfChanged(QString::fromStdString(engine.availability.value_or("")));

    const bool hybrid = engine.hybrid.has_value();
    refinementRow_->setVisible(hybrid);
    hybridStatusRow_->setVisible(hybrid);
    promptSummary_->parentWidget()->setVisible(hybrid);
    if (hybrid) {
        selectData(refinementPicker_, static_cast<int>(engine.hybrid->refinementProvider));
        hybridStatus_->setLines(platform::qtText(EngineSection::hybridStatusTitle),
                                QString::fromStdString(engine.hybrid->keyStatus));
        promptSummary_->setTextIfChanged(QString::fromStdString(engine.hybrid->promptSummary));
    }
    const bool cloud = engine.cloud.has_value();
    cloudProviderRow_->setVisible(cloud);
    cloudWarning_->parentWidget()->setVisible(cloud && engine.cloud->warning.has_value());
    if (cloud) {
        cloudProvider_->setLines(QString::fromStdString(engine.cloud->providerName),
                                 QString::fromStdString(engine.cloud->keyStatus));
        cloudWarning_->setTextIfChanged(QStringLiteral("\u26A0 ") +
                                        QString::fromStdString(engine.cloud->warning.value_or("")));
    }
}

void ModelsTabWidget::refreshLocalModels()
{
    const LocalModelsSectionPresentation local = localModelsSection(view());
    localCaption_->setTextIfChanged(QString::fromStdString(local.caption));
    noModelsText_->parentWidget()->setVisible(local.noModelsText.has_value());
    modelRow_->setVisible(!local.noModelsText.has_value());

    bool sameItems = modelPicker_->count() == static_cast<int>(local.modelItems.size());
    for (int index = 0; sameItems && index < modelPicker_->count(); ++index) {
        sameItems = modelPicker_->itemData(index).toString().toStdString() ==
                    local.modelItems[static_cast<std::size_t>(index)].value;
    }
    if (!sameItems) {
        const QSignalBlocker blocker(modelPicker_);
        modelPicker_->clear();
        for (const auto& item : local.modelItems) {
            modelPicker_->addItem(QString::fromStdString(item.title), QString::fromStdString(item.value));
        }
    }
    selectData(modelPicker_, QString::fromStdString(local.selectedFilename));

    upload_->setText(QString::fromStdString(local.uploadTitle));
    setPaletteSymbolIcon(*upload_, local.uploadSymbol, MenuColor::secondaryLabel, 12);
    upload_->setEnabled(local.isUploadEnabled);
    importMessage_->setVisible(local.importMessage.has_value());
    importMessage_->setTextIfChanged(QString::fromStdString(local.importMessage.value_or("")));
    importMessage_->setColor(local.importMessageColor);

    if (catalogue_) {
        const auto& runtime = view().services().runtimeModel;
        catalogue_->setSelectedModelFilename(runtime ? runtime->selectedModelFilename() : std::nullopt);
    }

    const std::optional<RuntimeModelOption>& pending = view().state().pendingDeletionModel;
    if (pending && !deletionAlert_) {
        deletionAlert_ = new QMessageBox(QMessageBox::Warning, platform::qtText(LocalModelsSection::deletionAlertTitle),
                                         QString::fromStdString(modelDeletionMessage(*pending)), QMessageBox::NoButton,
                                         modelPicker_->window());
        deletionAlert_->setText(platform::qtText(LocalModelsSection::deletionAlertTitle));
        deletionAlert_->setInformativeText(QString::fromStdString(modelDeletionMessage(*pending)));
        QPushButton* remove =
            deletionAlert_->addButton(platform::qtText(LocalModelsSection::deleteButton), QMessageBox::AcceptRole);
        deletionAlert_->addButton(platform::qtText(LocalModelsSection::cancelButton), QMessageBox::RejectRole);
        deletionAlert_->setAttribute(Qt::WA_DeleteOnClose);
        QMessageBox* alert = deletionAlert_;
        QObject::connect(alert, &QMessageBox::finished, alert, [this, alert, remove] {
            if (alert->clickedButton() == remove) {
                view().confirmModelDeletion();
            } else {
                view().cancelModelDeletion();
            }
        });
        deletionAlert_->open();
    } else if (!pending && deletionAlert_) {
        QMessageBox* alert = deletionAlert_;
        deletionAlert_ = nullptr;
        alert->disconnect();
        alert->close();
    }
}

void ModelsTabWidget::refreshCloudKeys()
{
    const SettingsViewState& state = view().state();
    for (const CloudSuggestionProvider provider : allCases<CloudSuggestionProvider>) {
        const std::size_t index = indexOf(provider);
        setTextIfChanged(keyFields_[index], cloudKeyText(state, provider));
        statusLines_[index]->setTextIfChanged(QString::fromStdString(connectionStatusText(state, provider)));
        statusLines_[index]->setColor(connectionStatusColor(state, provider));
        spinners_[index]->setVisible(state.testingCloudProviders.contains(provider));
        setTextIfChanged(modelIDFields_[index], cloudModelIDText(state, provider));
    }
    keyStorageSummary_->setTextIfChanged(
        QString::fromStdString(cloudPrivacyDisclosure(*view().services().suggestionSettings).keyStorageSummary));
}

QLineEdit* ModelsTabWidget::keyField(CloudSuggestionProvider provider) const { return keyFields_[indexOf(provider)]; }

SettingsLabel* ModelsTabWidget::statusLine(CloudSuggestionProvider provider) const
{
    return statusLines_[indexOf(provider)];
}

QProgressBar* ModelsTabWidget::testSpinner(CloudSuggestionProvider provider) const
{
    return spinners_[indexOf(provider)];
}

QLineEdit* ModelsTabWidget::modelIDField(CloudSuggestionProvider provider) const
{
    return modelIDFields_[indexOf(provider)];
}

}  // namespace quillora
