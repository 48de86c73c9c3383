#include "settings/views/AppsTabWidget.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <type_traits>
#include <utility>

#include "core/SuggestionSettingsModel.h"
#include "focus/FocusTrackingModel.h"
#include "menubar/views/LineLimitedLabel.h"
#include "menubar/views/MenuColors.h"
#include "menubar/views/PaletteFollower.h"
#include "menubar/views/SwitchToggle.h"
#include "platform/linux/QtText.h"
#include "settings/SettingsView.h"
#include "settings/views/AppProfileApplicationPickerWidget.h"
#include "settings/views/ApplicationIconView.h"
#include "settings/views/DirectionAwareTextFields.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsSymbolIcon.h"

namespace quillora {
namespace {

constexpr int rowIconSide = 28;

QToolButton* makeSymbolButton(std::string_view symbol, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    setPaletteSymbolIcon(*button, symbol, MenuColor::secondaryLabel, 14);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QComboBox* makePicker(const std::vector<QString>& options, QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    for (const auto& option : options) {
        picker->addItem(option);
    }
    return picker;
}

// A picker of one of the editor's override fields whose options stand for the field's values in
// their order: choosing the option at an index stores the value of that number.
template <auto Field>
QComboBox* makeOverridePicker(const std::vector<QString>& options, QWidget* parent, SettingsView& view)
{
    using Value = std::remove_cvref_t<decltype(std::declval<SettingsViewState&>().*Field)>;
    QComboBox* picker = makePicker(options, parent);
    QObject::connect(picker, &QComboBox::activated, parent, [&view](int index) {
        view.updateState([index](SettingsViewState& state) { state.*Field = static_cast<Value>(index); });
    });
    return picker;
}

// A labelled name over its bundle identifier, the icon beside them.
QWidget* makeApplicationColumn(const std::string& name, const std::string& identifier, QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(new SettingsLabel(QString::fromStdString(name)));
    auto* identifierLabel =
        new SettingsLabel(QString::fromStdString(identifier), SettingsTextStyle::caption, MenuColor::secondaryLabel);
    identifierLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(identifierLabel);
    return column;
}

// A control as a row of the card: the card pads its rows through their layouts.
QWidget* asRow(QWidget* control, QWidget* card, Qt::Alignment alignment = {})
{
    auto* row = new QWidget(card);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control, 0, alignment);
    return row;
}

// Keeps a line-limited text in the secondary colour of its palette, which changes with the scheme.
class SecondaryTextColour final : public QObject {
public:
    explicit SecondaryTextColour(LineLimitedLabel* label) : QObject(label), label_(label)
    {
        label->installEventFilter(this);
        recolour();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == label_ && event->type() == QEvent::PaletteChange) {
            recolour();
        }
        return false;
    }

private:
    void recolour() { label_->setTextColor(MenuColors::color(MenuColor::secondaryLabel, label_->palette())); }

    LineLimitedLabel* label_;
};

int indexOf(ProfileWordCountOverride value) { return static_cast<int>(value); }
int indexOf(ProfileInlineAssistOverride value) { return static_cast<int>(value); }

int indexOf(const std::optional<SuggestionContextMode>& mode)
{
    const auto options = contextOverrideOptions();
    for (std::size_t index = 0; index < options.size(); ++index) {
        if (options[index].first == mode) {
            return static_cast<int>(index);
        }
    }
    return 0;
}

void setIndexIfChanged(QComboBox& picker, int index)
{
    if (picker.currentIndex() != index) {
        const QSignalBlocker blocker(picker);
        picker.setCurrentIndex(index);
    }
}

}  // namespace

AppsTabWidget::AppsTabWidget(Context context) : SettingsTabContent(std::move(context))
{
    const auto& services = view().services();
    observe(view().viewState().publisher());
    if (services.suggestionSettings) {
        observe(services.suggestionSettings->disabledAppRules.publisher());
        observe(services.suggestionSettings->applicationProfiles.publisher());
    }
    if (services.focusModel) {
        observe(services.focusModel->snapshotPublisher());
    }
    buildEditor();
}

AppsTabWidget::~AppsTabWidget() = default;

void AppsTabWidget::buildEditor()
{
    SettingsFormSection& profiles = section(1);
    QWidget* card = profiles.card();

    auto* current = new QWidget(card);
    auto* currentLayout = new QVBoxLayout(current);
    currentLayout->setContentsMargins(0, 0, 0, 0);
    currentLayout->setSpacing(8);
    noCurrentApplication_ = makeSettingsCaption(platform::qtText(AppsTab::noCurrentApplicationText), current);
    currentLayout->addWidget(noCurrentApplication_);
    currentApplication_ = new QWidget(current);
    auto* currentRows = new QVBoxLayout(currentApplication_);
    currentRows->setContentsMargins(0, 0, 0, 0);
    currentRows->setSpacing(8);
    currentApplicationValue_ = new SettingsTwoLineValue(currentApplication_);
    currentApplicationValue_->secondLine()->setFont(SettingsTextStyles::monospaced(SettingsTextStyle::caption));
    currentApplicationValue_->secondLine()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    currentRows->addWidget(
        new SettingsLabeledRow(platform::qtText(AppsTab::currentAppLabel), currentApplicationValue_));
    useCurrentApplication_ = new QPushButton(platform::qtText(AppsTab::useCurrentAppButton), currentApplication_);
    setPaletteSymbolIcon(*useCurrentApplication_, "scope", MenuColor::label, 14);
    QObject::connect(useCurrentApplication_, &QPushButton::clicked, current, [this] {
        if (const auto application = view().currentProfileApplication()) {
            view().useCurrentApplication(application->first, application->second);
        }
    });
    currentRows->addWidget(useCurrentApplication_, 0, Qt::AlignLeft);
    currentLayout->addWidget(currentApplication_);
    profiles.addRow(current);

    picker_ = new AppProfileApplicationPickerWidget(view(), card);
    observe(picker_->picker().state().publisher());
    profiles.addRow(picker_);
    // Where the ID is chosen or typed, why it cannot be saved: a row of its own while there is a
    // reason.
    identifierProblem_ = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::red, card);
    identifierProblem_->setWordWrap(true);
    profiles.addRow(asRow(identifierProblem_, card));
    identifierProblem_->parentWidget()->hide();

    displayName_ = new QLineEdit(card);
    displayName_->setPlaceholderText(platform::qtText(AppsTab::displayNameTitle));
    displayName_->setMinimumWidth(320);
    QObject::connect(displayName_, &QLineEdit::textEdited, card, [this](const QString& text) {
        applyDirectionAwareTextLayout(*displayName_);
        view().updateState([&](SettingsViewState& state) { state.profileDisplayName = text.toStdString(); });
    });
    profiles.addRow(new SettingsLabeledRow(platform::qtText(AppsTab::displayNameTitle), displayName_));

    autocomplete_ = new SwitchToggle(card);
    QObject::connect(autocomplete_, &QCheckBox::toggled, card, [this](bool on) {
        view().updateState([on](SettingsViewState& state) { state.profileAutocompleteEnabled = on; });
    });
    profiles.addRow(new SettingsLabeledRow(platform::qtText(AppsTab::enableAutocompleteTitle), autocomplete_));

    std::vector<QString> lengths;
    for (const auto value : {ProfileWordCountOverride::inherit, ProfileWordCountOverride::threeToSeven,
                             ProfileWordCountOverride::sevenToTwelve, ProfileWordCountOverride::twelveToTwenty}) {
        lengths.push_back(platform::qtText(wordCountOverrideLabel(value)));
    }
    length_ = makeOverridePicker<&SettingsViewState::profileWordCountOverride>(lengths, card, view());
    profiles.addRow(new SettingsLabeledRow(platform::qtText(AppsTab::lengthOverrideTitle), length_));

    std::vector<QString> contexts;
    for (const auto& [mode, label] : contextOverrideOptions()) {
        contexts.push_back(QString::fromStdString(label));
    }
    context_ = makePicker(contexts, card);
    QObject::connect(context_, &QComboBox::activated, card, [this](int index) {
        const auto options = contextOverrideOptions();
        const auto mode = options.at(static_cast<std::size_t>(index)).first;
        view().updateState([mode](SettingsViewState& state) { state.profileContextModeOverride = mode; });
    });
    profiles.addRow(new SettingsLabeledRow(platform::qtText(AppsTab::contextOverrideTitle), context_));

    const std::array assists{ProfileInlineAssistOverride::inherit, ProfileInlineAssistOverride::enabled,
                             ProfileInlineAssistOverride::disabled};
    std::vector<QString> autocorrectLabels;
    std::vector<QString> emojiLabels;
    for (const auto value : assists) {
        autocorrectLabels.push_back(platform::qtText(autocorrectOverrideLabel(value)));
        emojiLabels.push_back(platform::qtText(emojiOverrideLabel(value)));
    }
    autocorrect_ = makeOverridePicker<&SettingsViewState::profileAutocorrectOverride>(autocorrectLabels, card, view());
    profiles.addRow(new SettingsLabeledRow(platform::qtText(AppsTab::autocorrectTitle), autocorrect_));
    emoji_ = makeOverridePicker<&SettingsViewState::profileEmojiOverride>(emojiLabels, card, view());
    profiles.addRow(new SettingsLabeledRow(platform::qtText(AppsTab::emojiShortcutsTitle), emoji_));

    instructions_ = new QPlainTextEdit(card);
    instructions_->setPlaceholderText(platform::qtText(AppsTab::customInstructionsTitle));
    instructions_->setAccessibleName(platform::qtText(AppsTab::customInstructionsTitle));
    instructions_->setTabChangesFocus(true);
    instructions_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QObject::connect(instructions_, &QPlainTextEdit::textChanged, card, [this] {
        applyDirectionAwareTextLayout(*instructions_);
        fitInstructionsHeight();
        const std::string text = instructions_->toPlainText().toStdString();
        view().updateState([&](SettingsViewState& state) { state.profileInstructions = text; });
    });
    // Under the field, the limit in sight while typing and why longer instructions cannot be saved.
    QWidget* instructionsRow = asRow(instructions_, card);
    instructionsCounter_ = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::secondaryLabel, card);
    instructionsCounter_->setAlignment(Qt::AlignTrailing);
    instructionsProblem_ = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::red, card);
    instructionsProblem_->setWordWrap(true);
    instructionsProblem_->hide();
    instructionsRow->layout()->setSpacing(4);
    instructionsRow->layout()->addWidget(instructionsCounter_);
    instructionsRow->layout()->addWidget(instructionsProblem_);
    profiles.addRow(instructionsRow);

    save_ = new QPushButton(platform::qtText(AppsTab::saveProfileButton), card);
    setPaletteSymbolIcon(*save_, "slider.horizontal.3", MenuColor::label, 14);
    QObject::connect(save_, &QPushButton::clicked, card, [this] { view().saveApplicationProfile(); });
    profiles.addRow(asRow(save_, card, Qt::AlignLeft));

    profileList_ = new QWidget(card);
    profileListLayout_ = new QVBoxLayout(profileList_);
    profileListLayout_->setContentsMargins(0, 0, 0, 0);
    profileListLayout_->setSpacing(12);
    profiles.addRow(profileList_);
    fitInstructionsHeight();
}

void AppsTabWidget::fitInstructionsHeight()
{
    // Grows with its text from the minimum to the maximum number of lines, then scrolls.
    const QFontMetrics metrics(instructions_->font());
    int lines = 0;
    for (QTextBlock block = instructions_->document()->begin(); block.isValid(); block = block.next()) {
        lines += std::max(1, block.layout() != nullptr ? block.layout()->lineCount() : 1);
    }
    lines = std::clamp(lines, AppsTab::instructionsMinimumLines, AppsTab::instructionsMaximumLines);
    const int margins = static_cast<int>(instructions_->document()->documentMargin() * 2) +
                        instructions_->contentsMargins().top() + instructions_->contentsMargins().bottom();
    const int height = lines * metrics.lineSpacing() + margins;
    if (instructions_->height() != height) {
        instructions_->setFixedHeight(height);
    }
}

void AppsTabWidget::refresh()
{
    const auto disabled = disabledAppsSection(view());
    if (isFirstRefresh_ || !(disabled == shownDisabledApps_)) {
        rebuildDisabledApps(disabled);
    }
    const auto profiles = applicationProfilesSection(view());
    noCurrentApplication_->setVisible(!profiles.currentApplication.has_value());
    currentApplication_->setVisible(profiles.currentApplication.has_value());
    if (profiles.currentApplication) {
        currentApplicationValue_->setLines(QString::fromStdString(profiles.currentApplication->first),
                                           QString::fromStdString(profiles.currentApplication->second));
    }
    picker_->refresh();

    const SettingsViewState& state = view().state();
    if (displayName_->text().toStdString() != state.profileDisplayName) {
        displayName_->setText(QString::fromStdString(state.profileDisplayName));
    }
    applyDirectionAwareTextLayout(*displayName_);
    if (autocomplete_->isChecked() != state.profileAutocompleteEnabled) {
        const QSignalBlocker blocker(autocomplete_);
        autocomplete_->setChecked(state.profileAutocompleteEnabled);
    }
    setIndexIfChanged(*length_, indexOf(state.profileWordCountOverride));
    setIndexIfChanged(*context_, indexOf(state.profileContextModeOverride));
    setIndexIfChanged(*autocorrect_, indexOf(state.profileAutocorrectOverride));
    setIndexIfChanged(*emoji_, indexOf(state.profileEmojiOverride));
    if (instructions_->toPlainText().toStdString() != state.profileInstructions) {
        const QSignalBlocker blocker(instructions_);
        instructions_->setPlainText(QString::fromStdString(state.profileInstructions));
        applyDirectionAwareTextLayout(*instructions_);
        fitInstructionsHeight();
    }
    identifierProblem_->setTextIfChanged(QString::fromStdString(profiles.identifierProblem.value_or("")));
    identifierProblem_->parentWidget()->setVisible(profiles.identifierProblem.has_value());
    instructionsCounter_->setTextIfChanged(QString::fromStdString(profiles.instructionsCounter));
    instructionsCounter_->setColor(profiles.instructionsProblem ? MenuColor::red : MenuColor::secondaryLabel);
    instructionsProblem_->setTextIfChanged(QString::fromStdString(profiles.instructionsProblem.value_or("")));
    instructionsProblem_->setVisible(profiles.instructionsProblem.has_value());
    save_->setEnabled(profiles.isSaveEnabled);

    if (isFirstRefresh_ || profiles.rows != shownProfiles_ || profiles.emptyText != shownProfilesEmptyText_) {
        rebuildProfiles(profiles);
    }
    isFirstRefresh_ = false;
}

void AppsTabWidget::rebuildDisabledApps(const DisabledAppsSection& section)
{
    shownDisabledApps_ = section;
    SettingsFormSection& disabled = this->section(0);
    disabled.card()->clearRows();
    if (section.emptyText) {
        disabled.addRow(makeSettingsCaption(QString::fromStdString(*section.emptyText)));
        return;
    }
    for (const auto& rule : section.rows) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(new ApplicationIconView(view().applicationRegistry(), rule.bundleIdentifier,
                                                  ApplicationIconView::Kind::row, rowIconSide, row),
                          0, Qt::AlignVCenter);
        layout->addWidget(makeApplicationColumn(rule.displayName, rule.bundleIdentifier, row), 0, Qt::AlignVCenter);
        layout->addStretch(1);
        auto* remove = makeSymbolButton("xmark.circle.fill", QString::fromStdString(rule.removeTooltip), row);
        QObject::connect(remove, &QToolButton::clicked, row,
                         [this, identifier = rule.bundleIdentifier] { view().removeDisabledApplication(identifier); });
        layout->addWidget(remove, 0, Qt::AlignVCenter);
        disabled.addRow(row);
    }
}

void AppsTabWidget::rebuildProfiles(const ApplicationProfilesSection& section)
{
    shownProfiles_ = section.rows;
    shownProfilesEmptyText_ = section.emptyText;
    while (QLayoutItem* item = profileListLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (section.emptyText) {
        profileListLayout_->addWidget(makeSettingsCaption(QString::fromStdString(*section.emptyText), profileList_));
        return;
    }
    for (const auto& profile : section.rows) {
        auto* row = new QWidget(profileList_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(new ApplicationIconView(view().applicationRegistry(), profile.rule.bundleIdentifier,
                                                  ApplicationIconView::Kind::row, rowIconSide, row),
                          0, Qt::AlignTop);
        auto* details = new QWidget(row);
        auto* lines = new QVBoxLayout(details);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(3);
        for (const auto& line : profile.details) {
            const QString text = QString::fromStdString(line.text);
            switch (line.style) {
            case ApplicationProfileDetailLine::Style::name: {
                auto* name = new SettingsLabel(text, SettingsTextStyle::body);
                name->setFont(SettingsTextStyles::sized(13, QFont::Medium));
                lines->addWidget(name);
                break;
            }
            case ApplicationProfileDetailLine::Style::identifier: {
                auto* identifier = new SettingsLabel(text, SettingsTextStyle::caption, MenuColor::secondaryLabel);
                identifier->setFont(SettingsTextStyles::monospaced(SettingsTextStyle::caption));
                identifier->setTextInteractionFlags(Qt::TextSelectableByMouse);
                lines->addWidget(identifier);
                break;
            }
            case ApplicationProfileDetailLine::Style::caption:
                lines->addWidget(new SettingsLabel(text, SettingsTextStyle::caption, MenuColor::secondaryLabel));
                break;
            case ApplicationProfileDetailLine::Style::instructions: {
                auto* instructions = new LineLimitedLabel(text, AppsTab::rowInstructionsLineLimit, details);
                instructions->setObjectName(QStringLiteral("profileInstructions"));
                instructions->setFont(SettingsTextStyles::font(SettingsTextStyle::caption));
                new SecondaryTextColour(instructions);
                lines->addWidget(instructions);
                break;
            }
            }
        }
        layout->addWidget(details, 1);
        auto* enabled = new SwitchToggle(row);
        enabled->setChecked(profile.rule.isAutocompleteEnabled);
        enabled->setAccessibleName(QString::fromStdString(profile.rule.displayName));
        QObject::connect(enabled, &QCheckBox::toggled, row,
                         [this, identifier = profile.rule.bundleIdentifier](bool on) {
                             view().setApplicationProfileAutocompleteEnabled(identifier, on);
                         });
        layout->addWidget(enabled, 0, Qt::AlignTop);
        auto* edit = makeSymbolButton("pencil", QString::fromStdString(profile.editTooltip), row);
        QObject::connect(edit, &QToolButton::clicked, row,
                         [this, rule = profile.rule] { view().loadApplicationProfileEditor(rule); });
        layout->addWidget(edit, 0, Qt::AlignTop);
        auto* remove = makeSymbolButton("xmark.circle.fill", QString::fromStdString(profile.deleteTooltip), row);
        QObject::connect(remove, &QToolButton::clicked, row, [this, identifier = profile.rule.bundleIdentifier] {
            view().removeApplicationProfile(identifier);
        });
        layout->addWidget(remove, 0, Qt::AlignTop);
        profileListLayout_->addWidget(row);
    }
}

}  // namespace quillora
