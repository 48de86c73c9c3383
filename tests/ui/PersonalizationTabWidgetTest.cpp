#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "menubar/views/SwitchToggle.h"
#include "settings/SettingsView.h"
#include "settings/views/PersonalizationTabWidget.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsViewWidget.h"
#include "settings/views/TagsInputWidget.h"
#include "support/SettingsViewFixture.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

using testing::RecordingUserDefaults;
using Write = RecordingUserDefaults::Write;

QStringList items(const QComboBox* picker)
{
    QStringList labels;
    for (int index = 0; index < picker->count(); ++index) {
        labels << picker->itemText(index);
    }
    return labels;
}

QStringList toolTips(const QWidget* area)
{
    QStringList tips;
    for (const QToolButton* button : area->findChildren<QToolButton*>()) {
        if (button->isVisibleTo(area)) {
            tips << button->toolTip();
        }
    }
    return tips;
}

class PersonalizationTabWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtWidgetsApplication(); }

    void show()
    {
        widget->resize(820, 1400);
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
    PersonalizationTabWidget& tab() const { return *dynamic_cast<PersonalizationTabWidget*>(widget->tabContent()); }
    // Types into the field as the keyboard would, one key press per character; "\r" presses Return.
    void type(QLineEdit* field, const QString& text)
    {
        for (const QChar character : text) {
            const int key = character == '\r' ? int(Qt::Key_Return) : 0;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
            QApplication::sendEvent(field, &press);
        }
        settle();
    }
    void choose(QComboBox* picker, const QString& label)
    {
        const int index = picker->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        settle();
    }
    void click(QAbstractButton* button)
    {
        button->click();
        settle();
    }
    std::vector<LearnedPhrase> twelvePhrases() const
    {
        std::vector<LearnedPhrase> phrases;
        for (int index = 0; index < 11; ++index) {
            phrases.push_back({.phrase = "phrase " + std::to_string(index), .count = 12 - index});
        }
        phrases.insert(phrases.begin() + 1, {.phrase = "phrase 0", .bundleIdentifier = "com.apple.mail", .count = 11});
        return phrases;
    }

    testing::SettingsViewFixture fixture;
    SuggestionSettingsModel& settings = *fixture.settings;
    LocalPersonalizationStore& personalization = *fixture.personalization;
    std::unique_ptr<SettingsView> view = fixture.makeView(SettingsTab::personalization);
    std::unique_ptr<SettingsViewWidget> widget = std::make_unique<SettingsViewWidget>(*view);
};

TEST_F(PersonalizationTabWidgetTest, PickersOfferTheirOptionsAndTheirTextsFollowTheStore)
{
    show();
    EXPECT_EQ(items(tab().lengthPicker()), (QStringList{"Short", "Medium", "Long"}));
    EXPECT_EQ(items(tab().writingContextPicker()).size(), 13);
    EXPECT_EQ(items(tab().writingContextPicker()).front(), "Automatic");
    EXPECT_EQ(items(tab().writingLanguagePicker()).size(), 19);
    EXPECT_EQ(tab().writingContextCaption()->text(),
              "Automatic chooses a mode from the app, field, and surrounding text.");

    fixture.defaults.clearWrites();
    choose(tab().writingContextPicker(), "Code comment");
    EXPECT_EQ(tab().writingContextCaption()->text(),
              "Quillora will prefer Code comment everywhere unless an app profile overrides it.");
    EXPECT_EQ(fixture.defaults.writtenKeys(), std::vector<std::string>{"quilloraContextModeOverride"});

    choose(tab().writingLanguagePicker(), "Japanese");
    EXPECT_EQ(tab().writingLanguageCaption()->text(),
              "Quillora will prefer Japanese while still matching clearly different text instead of translating it.");

    fixture.defaults.clearWrites();
    choose(tab().writingContextPicker(), "Code comment");
    choose(tab().writingLanguagePicker(), "Japanese");
    choose(tab().lengthPicker(), tab().lengthPicker()->currentText());
    EXPECT_TRUE(fixture.defaults.writes().empty()) << "choosing the selected option writes nothing";
}

TEST_F(PersonalizationTabWidgetTest, TheProfileCountsTheRulesAndOffersSuggestionsAndClear)
{
    show();
    // Every suggestion is whole on screen: the row wraps rather than cutting them off.
    for (const QPushButton* button : tab().suggestionButtons()) {
        EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << button->text().toStdString();
    }
    EXPECT_EQ(tab().ruleCounter()->text(), "0/10");
    ASSERT_EQ(tab().suggestionButtons().size(), 10U);
    for (const QPushButton* button : tab().suggestionButtons()) {
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    }
    EXPECT_FALSE(tab().clearRulesButton()->isVisibleTo(widget.get()));

    settings.setWritingStyleRules({"use british spelling", "Be brief", "Be kind"});
    settle();
    EXPECT_EQ(tab().ruleCounter()->text(), "3/10");
    EXPECT_FALSE(tab().suggestionButtons()[5]->isEnabled());
    EXPECT_EQ(tab().suggestionButtons()[5]->text(), "Use British spelling");
    EXPECT_TRUE(tab().clearRulesButton()->isVisibleTo(widget.get()));
    click(tab().clearRulesButton());
    EXPECT_TRUE(settings.writingStyleRules.value().empty());
    EXPECT_EQ(tab().ruleCounter()->text(), "0/10");
    EXPECT_FALSE(tab().clearRulesButton()->isVisibleTo(widget.get()));

    QLineEdit* field = tab().rulesEditor()->field();
    type(field, "- Use   British  spelling \r");
    EXPECT_EQ(settings.writingStyleRules.value(), std::vector<std::string>{"Use British spelling"});
    EXPECT_EQ(tab().rulesEditor()->bubbles().size(), 1U);
    // A rule the store would cut is not added: it stays typed, and the field says why.
    type(field, QString(100, 'r') + "\r");
    EXPECT_EQ(settings.writingStyleRules.value(), std::vector<std::string>{"Use British spelling"});
    EXPECT_EQ(field->text(), QString(100, 'r'));
    EXPECT_TRUE(tab().rulesEditor()->problemLabel()->isVisible());
    EXPECT_EQ(tab().rulesEditor()->problemLabel()->text(),
              "A rule can have at most 72 characters; this one has 100. Shorten it to add it.");
    field->clear();
    emit field->textEdited(QString());
    settle();
    EXPECT_FALSE(tab().rulesEditor()->problemLabel()->isVisible());

    std::vector<std::string> ten;
    for (int index = 0; index < 10; ++index) {
        ten.push_back("Rule " + std::to_string(index));
    }
    settings.setWritingStyleRules(ten);
    settle();
    EXPECT_EQ(tab().ruleCounter()->text(), "10/10");
    click(tab().suggestionButtons()[0]);
    type(field, "One more,");
    EXPECT_EQ(settings.writingStyleRules.value(), ten);
    EXPECT_EQ(tab().ruleCounter()->text(), "10/10");
}

TEST_F(PersonalizationTabWidgetTest, SwitchesWriteTheirStoresAndLearningIsDimmedWhilePersonalizationIsOff)
{
    show();
    click(tab().learnSwitch());
    click(tab().personalizationSwitch());
    click(tab().historySwitch());
    EXPECT_EQ(fixture.personalizationDefaults.writes(),
              (std::vector<Write>{{"quilloraPersonalizationLearnAccepted", false},
                                  {"quilloraPersonalizationEnabled", false}}));
    EXPECT_EQ(fixture.historyDefaults.writes(), (std::vector<Write>{{"quilloraWritingHistoryEnabled", false}}));
    EXPECT_FALSE(tab().learnSwitch()->isEnabled());
    EXPECT_FALSE(tab().learnSwitch()->isChecked());
    click(tab().personalizationSwitch());
    EXPECT_TRUE(tab().learnSwitch()->isEnabled());
    EXPECT_FALSE(tab().learnSwitch()->isChecked()) << "keeps its value";
}

TEST_F(PersonalizationTabWidgetTest, TheEntryFormAddsEntriesAndEmptiesItself)
{
    show();
    EXPECT_EQ(tab().triggerField()->placeholderText(), "Trigger, e.g. my email");
    EXPECT_TRUE(tab().replacementField()->placeholderText().startsWith("Replacement, e.g. "));
    EXPECT_TRUE(tab().replacementField()->placeholderText().contains('@'));
    EXPECT_EQ(tab().noteField()->placeholderText(), "Optional note");
    EXPECT_TRUE(tab().noEntriesText()->isVisibleTo(widget.get()));
    EXPECT_EQ(tab().noEntriesText()->text(), "No dictionary entries yet.");

    EXPECT_FALSE(tab().addEntryButton()->isEnabled());
    type(tab().triggerField(), "  ");
    type(tab().replacementField(), "Best");
    EXPECT_FALSE(tab().addEntryButton()->isEnabled());
    type(tab().triggerField(), "sig");
    type(tab().noteField(), "  ");
    EXPECT_TRUE(tab().addEntryButton()->isEnabled()) << "a blank note is allowed";
    click(tab().addEntryButton());
    for (const QLineEdit* field : {tab().triggerField(), tab().replacementField(), tab().noteField()}) {
        EXPECT_EQ(field->text(), "");
    }

    type(tab().triggerField(), "my email");
    type(tab().replacementField(), "me@example.com");
    click(tab().addEntryButton());
    type(tab().triggerField(), "My Email");
    type(tab().replacementField(), "work@example.com");
    type(tab().noteField(), "work");
    click(tab().addEntryButton());
    EXPECT_EQ(tab().triggerField()->text(), "") << "emptied also when an entry was only updated";
    EXPECT_EQ(toolTips(tab().entriesArea()), (QStringList{"Remove my email", "Remove sig"}));
    EXPECT_FALSE(tab().noEntriesText()->isVisibleTo(widget.get()));
    // Two lines, or three with a note.
    std::vector<qsizetype> lines;
    for (const QWidget* row : tab().entriesArea()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (row != tab().noEntriesText() && row->isVisibleTo(tab().entriesArea())) {
            // The texts of the row (its symbol is a picture).
            qsizetype texts = 0;
            for (const QLabel* label : row->findChildren<QLabel*>()) {
                texts += label->text().isEmpty() ? 0 : 1;
            }
            lines.push_back(texts);
        }
    }
    EXPECT_EQ(lines, (std::vector<qsizetype>{3, 2}));
    testing::checkScreenshots(*widget, "settings-personalization-entries");

    type(tab().triggerField(), "\u05E9\u05DC\u05D5\u05DD");
    EXPECT_EQ(tab().triggerField()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(tab().replacementField()->layoutDirection(), Qt::LeftToRight);
}

TEST_F(PersonalizationTabWidgetTest, LearnedPhrasesShowEightRowsAndCanBeForgottenOrCleared)
{
    personalization.setLearnedPhrases(twelvePhrases());
    show();
    EXPECT_TRUE(tab().learnedPhrasesArea()->isVisibleTo(widget.get()));
    EXPECT_EQ(toolTips(tab().learnedPhrasesArea()).size(), 8);
    QStringList counts;
    for (const SettingsLabel* label : tab().learnedPhrasesArea()->findChildren<SettingsLabel*>()) {
        if (label->text().endsWith('x') && label->text().front().isDigit()) {
            counts << label->text();
        }
    }
    EXPECT_EQ(counts.front(), "12x");
    EXPECT_EQ(counts.size(), 8);

    // The first row's phrase was learned in two applications: both go.
    click(tab().learnedPhrasesArea()->findChildren<QToolButton*>().front());
    EXPECT_EQ(personalization.learnedPhrases().value().size(), 10U);
    click(tab().clearLearnedMemoryButton());
    EXPECT_TRUE(personalization.learnedPhrases().value().empty());
    EXPECT_FALSE(tab().learnedPhrasesArea()->isVisibleTo(widget.get()));
}

TEST_F(PersonalizationTabWidgetTest, TheFormKeepsItsTextAcrossATabSwitchButTheRuleEditorDoesNot)
{
    show();
    type(tab().triggerField(), "brb");
    type(tab().rulesEditor()->field(), "half typed");
    view->selectTab(SettingsTab::general);
    settle();
    view->selectTab(SettingsTab::personalization);
    settle();
    EXPECT_EQ(tab().triggerField()->text(), "brb");
    EXPECT_EQ(tab().rulesEditor()->field()->text(), "");
}

TEST_F(PersonalizationTabWidgetTest, ScreenshotsWithRulesEntriesAndPhrasesInLightAndDark)
{
    settings.setWritingStyleRules({"Write concisely", "Use British spelling", "Avoid em dashes"});
    personalization.addDictionaryEntry("my email", "me@example.com", "personal");
    personalization.addDictionaryEntry("brb", "be right back", "");
    personalization.setLearnedPhrases(twelvePhrases());
    for (const bool dark : {false, true}) {
        widget->setPalette(testing::schemePalette(dark));
        show();
        testing::checkScreenshots(*widget, dark ? "settings-personalization-dark" : "settings-personalization-light");
    }
}

}  // namespace
}  // namespace quillora
