#include "settings/views/PersonalizationTabWidget.h"

#include "platform/linux/QtText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/SuggestionSettingsModel.h"
#include "core/WritingStyleRules.h"
#include "menubar/views/MenuSymbols.h"
#include "menubar/views/PaletteFollower.h"
#include "menubar/views/SwitchToggle.h"
#include "personalization/EncryptedWritingHistoryStore.h"
#include "personalization/LocalPersonalizationStore.h"
#include "settings/SettingsView.h"
#include "settings/frame/DirectionAwareTextLayout.h"
#include "settings/tabs/DictionaryMemorySection.h"
#include "settings/tabs/PersonalizationTab.h"
#include "settings/views/FlowBoxLayout.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/TagsInputWidget.h"

namespace quillora {

namespace {

// A system symbol in the secondary colour, centred in a frame 22 points wide.
QWidget* symbolColumn(std::string_view symbol, double pointSize, const QPalette&)
{
    auto* label = new QLabel();
    label->setFixedWidth(22);
    label->setAlignment(Qt::AlignCenter);
    setPaletteSymbolPixmap(*label, symbol, MenuColor::secondaryLabel, pointSize);
    return label;
}

// A borderless button showing "xmark.circle.fill" with its help text.
QToolButton* removeButton(const QString& help, const QPalette&)
{
    auto* button = new QToolButton();
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    setPaletteSymbolIcon(*button, "xmark.circle.fill", MenuColor::secondaryLabel, 13);
    button->setStyleSheet("QToolButton { border: none; padding: 0; background: transparent; }");
    return button;
}

void applyDirection(QLineEdit* field)
{
    const DirectionAwareTextLayout layout = directionAwareTextLayout(field->text().toStdString());
    const bool rightToLeft = layout.direction == TextLayoutDirection::rightToLeft;
    field->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    field->setAlignment((layout.alignment == TextFieldAlignment::trailing ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignVCenter);
}

void showText(QLineEdit* field, const std::string& text)
{
    const QString value = QString::fromStdString(text);
    if (field->text() != value) {
        field->setText(value);
    }
    applyDirection(field);
}

void select(QComboBox* picker, int index)
{
    if (picker->currentIndex() != index) {
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(index);
    }
}

// Removes the rows after the first; each goes once its own events (a click that removed it) end.
void removeRowsAfterFirst(QVBoxLayout& rows)
{
    while (rows.count() > 1) {
        QLayoutItem* item = rows.takeAt(1);
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
}

void setChecked(SwitchToggle* toggle, bool on)
{
    if (toggle->isChecked() != on) {
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
}

}  // namespace

PersonalizationTabWidget::PersonalizationTabWidget(Context context) : SettingsTabContent(std::move(context))
{
    buildPreferencesSection();
    buildProfileSection();
    buildDictionarySection();
    const auto& services = view().services();
    if (const auto& settings = services.suggestionSettings) {
        observe(settings->selectedWordCountPreset.publisher());
        observe(settings->contextModeOverride.publisher());
        observe(settings->writingLanguagePreference.publisher());
        observe(settings->writingStyleRules.publisher());
    }
    if (const auto& store = services.personalizationStore) {
        observe(store->changesPublisher());
    }
    if (const auto& history = services.writingHistoryStore) {
        observe(history->isEnabledPublisher());
    }
    if (const auto& keyring = services.keyringAccess) {
        observe(keyring->problem().publisher());
        observe(keyring->isOpening().publisher());
    }
}

PersonalizationTabWidget::~PersonalizationTabWidget() = default;

void PersonalizationTabWidget::buildPreferencesSection()
{
    SettingsFormSection& section = this->section(0);
    length_ = new QComboBox();
    for (const auto& option : PersonalizationTab::lengthOptions) {
        length_->addItem(platform::qtText(option.label));
    }
    section.addRow(new SettingsLabeledRow(platform::qtText(PersonalizationTab::lengthPickerTitle), length_));
    QObject::connect(length_, &QComboBox::activated, length_, [this](int index) {
        if (const auto& settings = view().services().suggestionSettings) {
            settings->setSelectedWordCountPreset(
                PersonalizationTab::lengthOptions.at(static_cast<std::size_t>(index)).value);
        }
    });

    context_ = new QComboBox();
    for (const auto& option : writingContextOptions()) {
        context_->addItem(platform::qtText(option.label));
    }
    section.addRow(new SettingsLabeledRow(platform::qtText(PersonalizationTab::writingContextPickerTitle), context_));
    contextCaption_ = makeSettingsCaption({});
    section.addRow(contextCaption_);
    QObject::connect(context_, &QComboBox::activated, context_, [this](int index) {
        if (const auto& settings = view().services().suggestionSettings) {
            settings->setContextModeOverride(writingContextOptions().at(static_cast<std::size_t>(index)).value);
        }
    });

    language_ = new QComboBox();
    for (const auto& option : writingLanguageOptions()) {
        language_->addItem(platform::qtText(option.label));
    }
    section.addRow(new SettingsLabeledRow(platform::qtText(PersonalizationTab::writingLanguagePickerTitle), language_));
    languageCaption_ = makeSettingsCaption({});
    section.addRow(languageCaption_);
    QObject::connect(language_, &QComboBox::activated, language_, [this](int index) {
        if (const auto& settings = view().services().suggestionSettings) {
            settings->setWritingLanguagePreference(writingLanguageOptions().at(static_cast<std::size_t>(index)).value);
        }
    });
}

void PersonalizationTabWidget::buildProfileSection()
{
    auto* block = new QWidget();
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(16);
    layout->addWidget(makeSettingsCaption(platform::qtText(PersonalizationTab::profileCaption)));

    auto* rules = new QVBoxLayout();
    rules->setSpacing(8);
    auto* header = new QHBoxLayout();
    auto* title = new SettingsLabel(platform::qtText(PersonalizationTab::styleRulesTitle));
    title->setFont(SettingsTextStyles::sized(13, QFont::Medium));
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    counter_ = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::secondaryLabel);
    header->addWidget(counter_, 0, Qt::AlignVCenter);
    rules->addLayout(header);

    rules_ = new TagsInputWidget(
        [this] {
            const auto& settings = view().services().suggestionSettings;
            return settings ? settings->writingStyleRules.value() : std::vector<std::string>{};
        },
        [this](const std::vector<std::string>& list) {
            if (const auto& settings = view().services().suggestionSettings) {
                settings->setWritingStyleRules(list);
            }
        },
        std::string(PersonalizationTab::styleRulesPlaceholder), writingStyleRuleProblem);
    rules->addWidget(rules_);
    rules->addWidget(makeSettingsCaption(platform::qtText(PersonalizationTab::styleRulesCaption)));

    // The suggestions wrap onto as many lines as the row's width needs: none is cut off.
    auto* strip = new QWidget();
    auto* buttons = new FlowBoxLayout(strip, 8);
    QSizePolicy stripPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    stripPolicy.setHeightForWidth(true);
    strip->setSizePolicy(stripPolicy);
    for (const std::string_view rule : PersonalizationTab::suggestedStyleRules) {
        auto* button = new QPushButton(platform::qtText(rule));
        SettingsTextStyles::apply(*button, SettingsTextStyle::caption);
        QObject::connect(button, &QPushButton::clicked, button, [this, rule] {
            if (const auto& settings = view().services().suggestionSettings) {
                settings->addWritingStyleRule(std::string(rule));
            }
        });
        suggestions_.push_back(button);
        buttons->addWidget(button);
    }
    clearRules_ = new QPushButton(platform::qtText(PersonalizationTab::clearButton));
    SettingsTextStyles::apply(*clearRules_, SettingsTextStyle::caption);
    QObject::connect(clearRules_, &QPushButton::clicked, clearRules_, [this] {
        if (const auto& settings = view().services().suggestionSettings) {
            settings->setWritingStyleRules({});
        }
    });
    buttons->addWidget(clearRules_);
    strip->setAutoFillBackground(false);
    rules->addWidget(strip);
    layout->addLayout(rules);
    section(1).addRow(block);
}

void PersonalizationTabWidget::buildDictionarySection()
{
    SettingsFormSection& section = this->section(2);
    personalizationSwitch_ = new SwitchToggle();
    learnSwitch_ = new SwitchToggle();
    historySwitch_ = new SwitchToggle();
    section.addRow(new SettingsLabeledRow(platform::qtText(DictionaryMemorySection::usePersonalizationLabel),
                                          personalizationSwitch_));
    section.addRow(
        new SettingsLabeledRow(platform::qtText(DictionaryMemorySection::learnFromAcceptedLabel), learnSwitch_));
    section.addRow(
        new SettingsLabeledRow(platform::qtText(DictionaryMemorySection::saveWritingHistoryLabel), historySwitch_));
    QObject::connect(personalizationSwitch_, &QAbstractButton::toggled, personalizationSwitch_, [this](bool on) {
        if (const auto& store = view().services().personalizationStore) {
            store->setEnabled(on);
        }
    });
    QObject::connect(learnSwitch_, &QAbstractButton::toggled, learnSwitch_, [this](bool on) {
        if (const auto& store = view().services().personalizationStore) {
            store->setLearnsFromAcceptedCompletions(on);
        }
    });
    QObject::connect(historySwitch_, &QAbstractButton::toggled, historySwitch_, [this](bool on) {
        if (const auto& history = view().services().writingHistoryStore) {
            history->setEnabled(on);
        }
    });
    section.addRow(makeSettingsCaption(platform::qtText(DictionaryMemorySection::caption)));

    // Shown while the keys that seal the history and the phrases are out of reach.
    keyring_ = new QWidget();
    auto* keyringLayout = new QVBoxLayout(keyring_);
    keyringLayout->setContentsMargins(0, 4, 0, 4);
    keyringLayout->setSpacing(4);
    keyringTitle_ = new SettingsLabel({}, SettingsTextStyle::headline, MenuColor::orange);
    keyringDetail_ = makeSettingsCaption({});
    openKeyring_ = new QPushButton();
    QObject::connect(openKeyring_, &QPushButton::clicked, openKeyring_, [this] { view().openKeyring(); });
    keyringLayout->addWidget(keyringTitle_);
    keyringLayout->addWidget(keyringDetail_);
    keyringLayout->addWidget(openKeyring_, 0, Qt::AlignLeading);
    keyring_->setVisible(false);
    section.addRow(keyring_);

    auto* form = new QWidget();
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 4, 0, 4);
    formLayout->setSpacing(8);
    trigger_ = new QLineEdit();
    trigger_->setPlaceholderText(platform::qtText(DictionaryMemorySection::triggerPlaceholder));
    replacement_ = new QLineEdit();
    replacement_->setPlaceholderText(QString::fromStdString(DictionaryMemorySection::replacementPlaceholder()));
    note_ = new QLineEdit();
    note_->setPlaceholderText(platform::qtText(DictionaryMemorySection::notePlaceholder));
    for (QLineEdit* field : {trigger_, replacement_, note_}) {
        formLayout->addWidget(field);
    }
    QObject::connect(trigger_, &QLineEdit::textEdited, trigger_, [this](const QString& text) {
        view().updateState([&](SettingsViewState& state) { state.dictionaryTrigger = text.toStdString(); });
        applyDirection(trigger_);
    });
    QObject::connect(replacement_, &QLineEdit::textEdited, replacement_, [this](const QString& text) {
        view().updateState([&](SettingsViewState& state) { state.dictionaryReplacement = text.toStdString(); });
        applyDirection(replacement_);
    });
    QObject::connect(note_, &QLineEdit::textEdited, note_, [this](const QString& text) {
        view().updateState([&](SettingsViewState& state) { state.dictionaryNote = text.toStdString(); });
        applyDirection(note_);
    });
    addEntry_ = new QPushButton(platform::qtText(DictionaryMemorySection::addEntryButton));
    setPaletteSymbolIcon(*addEntry_, "plus.circle", MenuColor::label, 13);
    QObject::connect(addEntry_, &QPushButton::clicked, addEntry_, [this] { view().addDictionaryEntry(); });
    formLayout->addWidget(addEntry_, 0, Qt::AlignLeading);
    section.addRow(form);

    entries_ = new QWidget();
    entryRows_ = new QVBoxLayout(entries_);
    entryRows_->setContentsMargins(0, 0, 0, 0);
    entryRows_->setSpacing(8);
    noEntries_ = new SettingsLabel(platform::qtText(DictionaryMemorySection::noEntriesText), SettingsTextStyle::caption,
                                   MenuColor::secondaryLabel);
    entryRows_->addWidget(noEntries_);
    section.addRow(entries_);

    phrases_ = new QWidget();
    phraseRows_ = new QVBoxLayout(phrases_);
    phraseRows_->setContentsMargins(0, 0, 0, 0);
    phraseRows_->setSpacing(8);
    clearPhrases_ = new QPushButton(platform::qtText(DictionaryMemorySection::clearLearnedMemoryButton));
    SettingsTextStyles::apply(*clearPhrases_, SettingsTextStyle::caption);
    QObject::connect(clearPhrases_, &QPushButton::clicked, clearPhrases_, [this] {
        if (const auto& store = view().services().personalizationStore) {
            store->clearLearnedPhrases();
        }
    });
    phraseRows_->addWidget(
        new SettingsLabeledRow(platform::qtText(DictionaryMemorySection::learnedPhrasesLabel), clearPhrases_));
    section.addRow(phrases_);
}

void PersonalizationTabWidget::showEntries(const std::vector<DictionaryEntryRow>& entries)
{
    noEntries_->setVisible(entries.empty());
    if (entries == shownEntries_) {
        return;
    }
    shownEntries_ = entries;
    // Every row but the no-entries text goes.
    removeRowsAfterFirst(*entryRows_);
    const QPalette palette = entries_->palette();
    for (const DictionaryEntryRow& entry : entries) {
        auto* row = new QWidget();
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(symbolColumn("text.book.closed", 13, palette), 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout();
        lines->setSpacing(2);
        auto* trigger = new SettingsLabel(QString::fromStdString(entry.trigger));
        trigger->setFont(SettingsTextStyles::sized(13, QFont::Medium));
        lines->addWidget(trigger);
        auto* replacement = new SettingsLabel(QString::fromStdString(entry.replacement), SettingsTextStyle::caption,
                                              MenuColor::secondaryLabel);
        replacement->setTextInteractionFlags(Qt::TextSelectableByMouse);
        replacement->setWordWrap(true);
        lines->addWidget(replacement);
        if (!entry.note.empty()) {
            auto* note = new SettingsLabel(QString::fromStdString(entry.note), SettingsTextStyle::caption2,
                                           MenuColor::tertiaryLabel);
            note->setWordWrap(true);
            lines->addWidget(note);
        }
        layout->addLayout(lines, 1);
        QToolButton* remove = removeButton(QString::fromStdString(entry.removeHelp), palette);
        QObject::connect(remove, &QToolButton::clicked, remove, [this, id = entry.id] {
            if (const auto& store = view().services().personalizationStore) {
                store->deleteDictionaryEntry(id);
            }
        });
        layout->addWidget(remove, 0, Qt::AlignTop);
        entryRows_->addWidget(row);
    }
}

void PersonalizationTabWidget::showPhrases(const std::vector<LearnedPhraseRow>& phrases)
{
    phrases_->setVisible(!phrases.empty());
    if (phrases == shownPhrases_) {
        return;
    }
    shownPhrases_ = phrases;
    removeRowsAfterFirst(*phraseRows_);
    const QPalette palette = phrases_->palette();
    for (const LearnedPhraseRow& phrase : phrases) {
        auto* row = new QWidget();
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(symbolColumn("sparkle.magnifyingglass", 13, palette), 0, Qt::AlignVCenter);
        auto* text = new SettingsLabel(QString::fromStdString(phrase.phrase), SettingsTextStyle::caption);
        text->setWordWrap(true);
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2);
        layout->addWidget(text, 1, Qt::AlignVCenter);
        auto* count = new SettingsLabel(QString::fromStdString(phrase.count), SettingsTextStyle::caption,
                                        MenuColor::secondaryLabel);
        count->setFont(SettingsTextStyles::monospaced(SettingsTextStyle::caption));
        layout->addWidget(count, 0, Qt::AlignVCenter);
        QToolButton* forget = removeButton(platform::qtText(DictionaryMemorySection::forgetPhraseHelp), palette);
        QObject::connect(forget, &QToolButton::clicked, forget, [this, text = phrase.phrase] {
            if (const auto& store = view().services().personalizationStore) {
                store->deleteLearnedPhrase(text);
            }
        });
        layout->addWidget(forget, 0, Qt::AlignVCenter);
        phraseRows_->addWidget(row);
    }
}

void PersonalizationTabWidget::refresh()
{
    if (const auto& settings = view().services().suggestionSettings) {
        const PersonalizationSectionPresentation preferences = personalizationSection(*settings);
        const auto& lengths = PersonalizationTab::lengthOptions;
        for (std::size_t index = 0; index < lengths.size(); ++index) {
            if (lengths[index].value == preferences.length) {
                select(length_, static_cast<int>(index));
            }
        }
        const auto contexts = writingContextOptions();
        for (std::size_t index = 0; index < contexts.size(); ++index) {
            if (contexts[index].value == preferences.writingContext) {
                select(context_, static_cast<int>(index));
            }
        }
        contextCaption_->setTextIfChanged(QString::fromStdString(preferences.writingContextCaption));
        const auto languages = writingLanguageOptions();
        for (std::size_t index = 0; index < languages.size(); ++index) {
            if (languages[index].value == preferences.writingLanguage) {
                select(language_, static_cast<int>(index));
            }
        }
        languageCaption_->setTextIfChanged(QString::fromStdString(preferences.writingLanguageCaption));

        const ProfileSectionPresentation profile = profileSection(*settings);
        counter_->setTextIfChanged(QString::fromStdString(profile.counter));
        for (std::size_t index = 0; index < suggestions_.size(); ++index) {
            suggestions_[index]->setEnabled(profile.suggestions[index].isEnabled);
        }
        clearRules_->setVisible(profile.showsClear);
        rules_->refresh();
    }

    const SettingsViewState& state = view().state();
    showText(trigger_, state.dictionaryTrigger);
    showText(replacement_, state.dictionaryReplacement);
    showText(note_, state.dictionaryNote);
    const auto dictionary = dictionaryMemorySection(view());
    if (!dictionary) {
        addEntry_->setEnabled(false);
        return;
    }
    setChecked(personalizationSwitch_, dictionary->isPersonalizationEnabled);
    setChecked(learnSwitch_, dictionary->learnsFromAcceptedCompletions);
    learnSwitch_->setEnabled(dictionary->isLearnSwitchEnabled);
    setChecked(historySwitch_, dictionary->isWritingHistoryEnabled);
    addEntry_->setEnabled(dictionary->isAddEntryEnabled);
    showEntries(dictionary->entries);
    showPhrases(dictionary->learnedPhrases);
    keyring_->setVisible(dictionary->keyring.has_value());
    if (const std::optional<KeyringNotice>& notice = dictionary->keyring) {
        keyringTitle_->setTextIfChanged(platform::qtText(notice->title));
        keyringDetail_->setTextIfChanged(platform::qtText(notice->detail));
        openKeyring_->setVisible(notice->action.has_value());
        openKeyring_->setText(platform::qtText(notice->action.value_or(std::string_view())));
        openKeyring_->setEnabled(notice->isActionEnabled);
    }
}

}  // namespace quillora
