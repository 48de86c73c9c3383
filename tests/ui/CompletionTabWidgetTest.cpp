#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "menubar/views/SwitchToggle.h"
#include "settings/SettingsView.h"
#include "settings/tabs/CompletionTab.h"
#include "settings/views/CompletionTabWidget.h"
#include "settings/views/HelpIcon.h"
#include "settings/views/KeyRecorderWidget.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsViewWidget.h"
#include "support/SettingsViewFixture.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

using platform::KeyChord;
using testing::RecordingUserDefaults;
using Write = RecordingUserDefaults::Write;

constexpr ModifierFlags shift = modifierFlag::shift;
constexpr ModifierFlags option = modifierFlag::option;
constexpr ModifierFlags command = modifierFlag::command;

class CompletionTabWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtWidgetsApplication(); }

    void show()
    {
        widget->resize(820, 900);
        widget->show();
        settle();
    }
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            testing::settleQtEvents();
            fixture.desktop.executor.runUntilIdle();
        }
    }
    CompletionTabWidget& tab() const { return *dynamic_cast<CompletionTabWidget*>(widget->tabContent()); }
    const CompletionTabWidget::ShortcutRowWidgets& row(ShortcutType type) const { return tab().shortcutRow(type); }
    // The rows whose recorder is on screen, as "word", "phrase" or "full".
    std::vector<std::string> recordingRows() const
    {
        std::vector<std::string> rows;
        for (const ShortcutType type : allCases<ShortcutType>) {
            if (row(type).recorder != nullptr && row(type).recorder->isVisible()) {
                rows.emplace_back(toRawValue(type));
            }
        }
        return rows;
    }
    // A key press from the window system: X key code and keysym, or none for a synthetic one.
    void press(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0, quint32 keysym = 0,
               QWidget* receiver = nullptr)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, keysym, 0);
        QApplication::sendEvent(receiver != nullptr ? receiver : widget.get(), &event);
        settle();
    }
    void click(QPushButton* button)
    {
        button->click();
        settle();
    }

    testing::SettingsViewFixture fixture;
    RecordingUserDefaults& defaults = fixture.defaults;
    SuggestionSettingsModel& settings = *fixture.settings;
    platform::SimulatedEventTaps& taps = fixture.desktop.eventTaps;
    std::unique_ptr<SettingsView> view = fixture.makeView(SettingsTab::completion);
    std::unique_ptr<SettingsViewWidget> widget = std::make_unique<SettingsViewWidget>(*view);
};

TEST_F(CompletionTabWidgetTest, TheEightSwitchesWriteExactlyTheirKeysAndStayEnabledInUltraLight)
{
    settings.setUltraLightModeEnabled(true);
    show();
    const std::vector<QString> labels{
        "Enable Globally",          "Include Clipboard Context", "Low Power Mode",  "Ultra Light Mode",
        "Screen-Aware Suggestions", "Autocorrect Misspellings",  "Emoji Shortcuts", "Multi-Line Suggestions",
    };
    const SettingsFormCard* card = widget->sections().at(0)->card();
    ASSERT_EQ(card->rowCount(), 8);
    for (std::size_t index = 0; index < 8; ++index) {
        SwitchToggle* toggle = tab().autocompleteSwitch(index);
        QWidget* shown = card->row(static_cast<int>(index));
        auto* labelled = dynamic_cast<SettingsLabeledRow*>(shown);
        if (labelled == nullptr) {
            labelled = shown->findChild<SettingsLabeledRow*>();
        }
        ASSERT_NE(labelled, nullptr) << index;
        EXPECT_EQ(labelled->label()->text(), labels[index]);
        EXPECT_TRUE(toggle->isEnabled()) << index;
        const AutocompleteSwitch& entry = CompletionTab::autocompleteSwitches[index];
        const bool value = !toggle->isChecked();
        defaults.clearWrites();
        toggle->click();
        settle();
        EXPECT_EQ(defaults.writes(), (std::vector<Write>{{std::string(entry.storageKey), value}})) << index;
        EXPECT_EQ(toggle->isChecked(), value);
    }
    EXPECT_EQ(dynamic_cast<HelpIcon*>(tab().helpIcon(2))->helpText().toStdString(), CompletionTab::lowPowerHelp);
    EXPECT_EQ(dynamic_cast<HelpIcon*>(tab().helpIcon(3))->helpText().toStdString(), CompletionTab::ultraLightHelp);
    for (const std::size_t plain : {0, 1, 4, 5, 6, 7}) {
        EXPECT_EQ(tab().helpIcon(plain), nullptr);
    }
}

TEST_F(CompletionTabWidgetTest, AHelpIconShowsItsTextWhileThePointerRestsOnIt)
{
    show();
    auto* help = dynamic_cast<HelpIcon*>(tab().helpIcon(3));
    ASSERT_NE(help, nullptr);
    EXPECT_FALSE(help->isPresented());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(help, &enter);
    ASSERT_TRUE(help->isPresented());
    const QLabel* text = help->popupLabel();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), CompletionTab::ultraLightHelp);
    EXPECT_LE(text->width(), HelpIcon::maximumTextWidth);
    EXPECT_TRUE(text->wordWrap()) << "a long text grows in height instead of being cut";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(help, &leave);
    EXPECT_FALSE(help->isPresented());
}

TEST_F(CompletionTabWidgetTest, LowPowerOffUnderAutomaticLowPowerStaysOffAndEndsTheAutomaticMode)
{
    settings.setAutomaticLowPowerModeEnabled(true);
    settings.setAutomaticLowPowerModeActive(true);
    show();
    SwitchToggle* lowPower = tab().autocompleteSwitch(2);
    ASSERT_TRUE(lowPower->isChecked());
    defaults.clearWrites();
    lowPower->click();
    settle();
    EXPECT_FALSE(lowPower->isChecked());
    EXPECT_EQ(defaults.writes(), (std::vector<Write>{{"quilloraLowPowerModeEnabled", false},
                                                     {"quilloraAutomaticLowPowerModeEnabled", false}}));
}

TEST_F(CompletionTabWidgetTest, ShortcutRowsShowTheStoredLabelsAndResetOnlyWhenModified)
{
    settings.setAcceptanceShortcut(ShortcutType::phrase, 48, 0, "Tab");
    show();
    EXPECT_EQ(row(ShortcutType::word).chip->text(), "Tab");
    EXPECT_EQ(row(ShortcutType::phrase).chip->text(), "Tab");
    EXPECT_EQ(row(ShortcutType::full).chip->text(), "Ctrl+Tab");
    EXPECT_FALSE(row(ShortcutType::word).reset->isVisible());
    EXPECT_TRUE(row(ShortcutType::phrase).reset->isVisible());
    EXPECT_FALSE(row(ShortcutType::full).reset->isVisible());

    click(row(ShortcutType::phrase).reset);
    EXPECT_EQ(settings.acceptanceShortcut(ShortcutType::phrase),
              (SuggestionSettingsModel::AcceptanceShortcut{48, shift, "Shift+Tab"}));
    EXPECT_EQ(row(ShortcutType::phrase).chip->text(), "Shift+Tab");
    EXPECT_FALSE(row(ShortcutType::phrase).reset->isVisible());
}

TEST_F(CompletionTabWidgetTest, OneRowRecordsAndEscapeResetOrAKeyEndsIt)
{
    show();
    const auto before = settings.snapshot();
    click(row(ShortcutType::word).change);
    EXPECT_EQ(recordingRows(), std::vector<std::string>{"word"});
    EXPECT_EQ(row(ShortcutType::word).recorder->prompt(), "Press a key...");
    EXPECT_FALSE(row(ShortcutType::word).change->isVisible());
    EXPECT_TRUE(row(ShortcutType::phrase).change->isVisible());
    click(row(ShortcutType::full).change);
    EXPECT_EQ(recordingRows(), std::vector<std::string>{"full"});
    press(Qt::Key_Escape, Qt::NoModifier, 9, 0xff1b);
    EXPECT_TRUE(recordingRows().empty());
    EXPECT_EQ(settings.snapshot(), before);

    click(row(ShortcutType::word).change);
    click(row(ShortcutType::phrase).change);
    EXPECT_EQ(recordingRows(), std::vector<std::string>{"phrase"});
    view->resetAcceptanceShortcut(ShortcutType::full);
    settle();
    EXPECT_TRUE(recordingRows().empty()) << "a reset on another row abandons the recording";

    for (const ShortcutType type : {ShortcutType::word, ShortcutType::phrase}) {
        click(row(type).change);
        press(Qt::Key_Space, Qt::ControlModifier, 65, 0x20);
    }
    const SuggestionSettingsModel::AcceptanceShortcut expected{49, command, "Ctrl+Space"};
    EXPECT_EQ(settings.acceptanceShortcut(ShortcutType::word), expected);
    EXPECT_EQ(settings.acceptanceShortcut(ShortcutType::phrase), expected);
    EXPECT_EQ(row(ShortcutType::phrase).chip->text(), "Ctrl+Space");
    EXPECT_TRUE(recordingRows().empty());
}

TEST_F(CompletionTabWidgetTest, AShortcutAnotherProgramHoldsShowsTheNoticeAndIsProbedAgainAfterEachChange)
{
    taps.setKeyChordTaken({48, command}, true);
    show();
    const std::vector<KeyChord> defaults{{48, 0}, {48, shift}, {48, command}};
    EXPECT_EQ(taps.probes(), std::vector<std::vector<KeyChord>>{defaults});
    EXPECT_FALSE(row(ShortcutType::word).notice->isVisible());
    EXPECT_FALSE(row(ShortcutType::phrase).notice->isVisible());
    EXPECT_TRUE(row(ShortcutType::full).notice->isVisible());
    EXPECT_EQ(row(ShortcutType::full).notice->text().toStdString(), CompletionTab::takenShortcutNotice);
    // Every key chip keeps its own width, its controls at the row's trailing edge, also above the
    // notice's wider column.
    const auto trailingEdge = [&](const QWidget* control) {
        return control->mapTo(widget.get(), QPoint(control->width(), 0)).x();
    };
    for (const ShortcutType type : allCases<ShortcutType>) {
        const QWidget* chip = row(type).chip->parentWidget();
        EXPECT_EQ(chip->width(), chip->sizeHint().width()) << toRawValue(type);
        EXPECT_EQ(trailingEdge(row(type).change), trailingEdge(row(ShortcutType::word).change)) << toRawValue(type);
        EXPECT_LT(trailingEdge(chip), trailingEdge(row(type).change) - row(type).change->width()) << toRawValue(type);
    }
    testing::checkScreenshots(*widget, "settings-completion-taken");

    click(row(ShortcutType::full).change);
    press(Qt::Key_Tab, Qt::AltModifier, 23, 0xff09);
    EXPECT_EQ(settings.acceptanceShortcut(ShortcutType::full),
              (SuggestionSettingsModel::AcceptanceShortcut{48, option, "Alt+Tab"}));
    ASSERT_EQ(taps.probes().size(), 2U);
    EXPECT_EQ(taps.probes()[1], (std::vector<KeyChord>{{48, 0}, {48, shift}, {48, option}}));
    EXPECT_FALSE(row(ShortcutType::full).notice->isVisible());

    // A taken chord is still stored; the notice says so.
    click(row(ShortcutType::word).change);
    press(Qt::Key_Tab, Qt::ControlModifier, 23, 0xff09);
    EXPECT_EQ(settings.acceptanceShortcut(ShortcutType::word),
              (SuggestionSettingsModel::AcceptanceShortcut{48, command, "Ctrl+Tab"}));
    EXPECT_TRUE(row(ShortcutType::word).notice->isVisible());
    EXPECT_EQ(taps.probes().size(), 3U);

    view->selectTab(SettingsTab::general);
    settle();
    view->selectTab(SettingsTab::completion);
    settle();
    EXPECT_EQ(taps.probes().size(), 4U) << "showing the tab again probes again";
}

TEST_F(CompletionTabWidgetTest, TheRecorderListensOnlyWhileItsTabIsOnScreen)
{
    QLineEdit field;
    field.show();
    show();
    click(row(ShortcutType::word).change);
    ASSERT_TRUE(row(ShortcutType::word).recorder->isListening());
    testing::checkScreenshots(*widget, "settings-completion-recording");

    view->selectTab(SettingsTab::general);
    settle();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, "a");
    QApplication::sendEvent(&field, &typed);
    EXPECT_EQ(field.text(), "a") << "the key reached its field";
    EXPECT_EQ(view->state().recordingShortcutType, ShortcutType::word);
    EXPECT_EQ(settings.acceptanceShortcut(ShortcutType::word),
              SuggestionSettingsModel::defaultAcceptanceShortcut(ShortcutType::word));

    view->selectTab(SettingsTab::completion);
    settle();
    EXPECT_EQ(recordingRows(), std::vector<std::string>{"word"});
    EXPECT_TRUE(row(ShortcutType::word).recorder->isListening());
}

TEST_F(CompletionTabWidgetTest, ScreenshotsInLightAndDark)
{
    for (const bool dark : {false, true}) {
        widget->setPalette(testing::schemePalette(dark));
        show();
        testing::checkScreenshots(*widget, dark ? "settings-completion-idle-dark" : "settings-completion-idle-light");
        click(row(ShortcutType::phrase).change);
        testing::checkScreenshots(*widget,
                                  dark ? "settings-completion-recording-dark" : "settings-completion-recording-light");
        press(Qt::Key_Escape, Qt::NoModifier, 9, 0xff1b);
    }
}

}  // namespace
}  // namespace quillora
