#include "settings/views/CompletionTabWidget.h"

#include "platform/linux/QtText.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/SuggestionSettingsModel.h"
#include "menubar/views/RoundedFill.h"
#include "menubar/views/SwitchToggle.h"
#include "settings/SettingsView.h"
#include "settings/tabs/CompletionTab.h"
#include "settings/views/HelpIcon.h"
#include "settings/views/KeyRecorderWidget.h"
#include "settings/views/SettingsForm.h"

namespace quillora {

namespace {

// The key chip: the shortcut's label, 12 semibold, on a rounded rectangle of radius 6 in the
// quaternary fill, padded 8 by 4.
class KeyChip final : public RoundedFill {
public:
    KeyChip()
        : RoundedFill(MenuColor::label, 0.1, 6),
          label(new SettingsLabel({}, SettingsTextStyle::callout, MenuColor::label, this))
    {
        label->setFont(SettingsTextStyles::sized(12, QFont::DemiBold));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->addWidget(label);
    }

    SettingsLabel* label;
};

}  // namespace

CompletionTabWidget::CompletionTabWidget(Context context) : SettingsTabContent(std::move(context))
{
    buildAutocompleteSection();
    buildShortcutsSection();
    const auto& settings = view().services().suggestionSettings;
    if (settings) {
        for (const AutocompleteSwitch& entry : CompletionTab::autocompleteSwitches) {
            observe(((*settings).*entry.reads).publisher());
        }
        observe(settings->acceptanceKeyCode.publisher());
        observe(settings->acceptanceKeyModifiers.publisher());
        observe(settings->acceptanceKeyLabel.publisher());
        observe(settings->phraseAcceptanceKeyCode.publisher());
        observe(settings->phraseAcceptanceKeyModifiers.publisher());
        observe(settings->phraseAcceptanceKeyLabel.publisher());
        observe(settings->fullAcceptanceKeyCode.publisher());
        observe(settings->fullAcceptanceKeyModifiers.publisher());
        observe(settings->fullAcceptanceKeyLabel.publisher());
    }
    if (platform::EventTaps* taps = view().eventTaps()) {
        observe(taps->takenKeyChords().publisher());
    }
    // Each showing of the tab finds again which stored chords another program holds.
    view().probeAcceptanceShortcuts();
}

CompletionTabWidget::~CompletionTabWidget() = default;

void CompletionTabWidget::buildAutocompleteSection()
{
    SettingsFormSection& section = this->section(0);
    for (std::size_t index = 0; index < CompletionTab::autocompleteSwitches.size(); ++index) {
        const AutocompleteSwitch& entry = CompletionTab::autocompleteSwitches[index];
        auto* toggle = new SwitchToggle();
        switches_[index] = toggle;
        QObject::connect(toggle, &QAbstractButton::toggled, toggle, [this, index](bool on) {
            if (const auto& settings = view().services().suggestionSettings) {
                ((*settings).*CompletionTab::autocompleteSwitches[index].writes)(on);
            }
        });
        QWidget* value = toggle;
        if (!entry.help.empty()) {
            // The switch, then the question mark at the row's trailing edge.
            value = new QWidget();
            auto* layout = new QHBoxLayout(value);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            layout->addWidget(toggle, 0, Qt::AlignVCenter);
            auto* help = new HelpIcon(platform::qtText(entry.help));
            helpIcons_[index] = help;
            layout->addWidget(help, 0, Qt::AlignVCenter);
            toggle->setAccessibleName(platform::qtText(entry.label));
        }
        section.addRow(new SettingsLabeledRow(platform::qtText(entry.label), value));
    }
}

void CompletionTabWidget::buildShortcutsSection()
{
    SettingsFormSection& section = this->section(1);
    for (const ShortcutType type : allCases<ShortcutType>) {
        ShortcutRowWidgets& widgets = rows_[static_cast<std::size_t>(type)];
        auto* value = new QWidget();
        auto* column = new QVBoxLayout(value);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        widgets.controls = new QHBoxLayout();
        widgets.controls->setSpacing(8);
        // The controls keep to the row's trailing edge at their own widths, also when the notice
        // under them makes the column wider.
        widgets.controls->addStretch(1);
        auto* chip = new KeyChip();
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        widgets.chip = chip->label;
        widgets.controls->addWidget(chip, 0, Qt::AlignVCenter);
        widgets.change = new QPushButton(platform::qtText(CompletionTab::changeButton));
        widgets.controls->addWidget(widgets.change, 0, Qt::AlignVCenter);
        widgets.reset = new QPushButton(platform::qtText(CompletionTab::resetButton));
        widgets.controls->addWidget(widgets.reset, 0, Qt::AlignVCenter);
        column->addLayout(widgets.controls);
        widgets.notice = new SettingsLabel(platform::qtText(CompletionTab::takenShortcutNotice),
                                           SettingsTextStyle::caption, MenuColor::orange);
        widgets.notice->setWordWrap(true);
        widgets.notice->setMaximumWidth(440);
        widgets.notice->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        column->addWidget(widgets.notice, 0, Qt::AlignTrailing);
        widgets.row = new SettingsLabeledRow(platform::qtText(acceptanceShortcutTitle(type)), value);
        section.addRow(widgets.row);

        QObject::connect(widgets.change, &QPushButton::clicked, widgets.change,
                         [this, type] { view().beginShortcutRecording(type); });
        QObject::connect(widgets.reset, &QPushButton::clicked, widgets.reset,
                         [this, type] { view().resetAcceptanceShortcut(type); });
    }
}

void CompletionTabWidget::showRecorder(ShortcutType type, bool recording)
{
    ShortcutRowWidgets& widgets = rows_[static_cast<std::size_t>(type)];
    if (recording == (widgets.recorder != nullptr)) {
        return;
    }
    if (!recording) {
        // Hidden first: it stops listening now, reporting nothing; deleted once its events ended.
        widgets.recorder->hide();
        widgets.recorder->deleteLater();
        widgets.recorder = nullptr;
        return;
    }
    widgets.recorder = new KeyRecorderWidget(
        [this, type](std::uint16_t keyCode, ModifierFlags modifiers, const std::string& label) {
            view().applyRecordedShortcut(type, keyCode, modifiers, label);
        },
        [this] { view().cancelShortcutRecording(); });
    // Beside the key chip, in place of "Change".
    widgets.controls->insertWidget(widgets.controls->indexOf(widgets.chip->parentWidget()) + 1, widgets.recorder, 0,
                                   Qt::AlignVCenter);
}

void CompletionTabWidget::refresh()
{
    const auto& settings = view().services().suggestionSettings;
    if (!settings) {
        return;
    }
    for (std::size_t index = 0; index < switches_.size(); ++index) {
        const bool on = ((*settings).*CompletionTab::autocompleteSwitches[index].reads).value();
        if (switches_[index]->isChecked() != on) {
            const QSignalBlocker quiet(switches_[index]);
            switches_[index]->setChecked(on);
        }
    }
    for (const AcceptanceShortcutRow& row : acceptanceShortcutsSection(view())) {
        ShortcutRowWidgets& widgets = rows_[static_cast<std::size_t>(row.type)];
        widgets.chip->setTextIfChanged(QString::fromStdString(row.label));
        showRecorder(row.type, row.isRecording);
        widgets.change->setVisible(!row.isRecording);
        widgets.reset->setVisible(row.isModified);
        widgets.notice->setVisible(row.isTaken);
    }
}

}  // namespace quillora
