#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "foundation/Files.h"
#include "settings/SettingsView.h"
#include "settings/views/AppProfileApplicationPickerWidget.h"
#include "settings/views/ApplicationIconView.h"
#include "settings/views/AppsTabWidget.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsViewWidget.h"
#include "support/SettingsViewFixture.h"
#include "support/TestFolders.h"
#include "support/TestModelBuilder.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

// The colour at the centre of what the icon view draws.
QColor centreColour(ApplicationIconView& icon)
{
    const QImage image = icon.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

void writeSquare(const QString& path, const QColor& colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG"));
}

class AppsTabWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtWidgetsApplication(); }

    void show()
    {
        widget.resize(820, 900);
        widget.show();
        settle();
    }
    void settle()
    {
        testing::settleQtEvents();
        fixture.desktop.executor.runUntilIdle();
        testing::settleQtEvents();
    }
    AppsTabWidget& tab() { return *dynamic_cast<AppsTabWidget*>(widget.tabContent()); }
    AppProfileApplicationPickerWidget& picker() { return *tab().picker(); }
    void type(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        emit field->textEdited(text);
        settle();
    }
    std::vector<QToolButton*> buttonsWithTooltip(const QString& tooltip)
    {
        std::vector<QToolButton*> found;
        for (auto* button : widget.findChildren<QToolButton*>()) {
            if (button->toolTip() == tooltip) {
                found.push_back(button);
            }
        }
        return found;
    }

    testing::SettingsViewFixture fixture;
    std::unique_ptr<SettingsView> view = fixture.makeView(SettingsTab::apps);
    SettingsViewWidget widget{*view};
};

TEST_F(AppsTabWidgetTest, PickerIndexesOnceAndShowsTheMatchesOfTheQueryTypedMeanwhile)
{
    {
        // A picker on screen is indexing until the executor's next turn, whatever is typed.
        AppProfileApplicationPickerWidget alone(*view);
        alone.show();
        testing::settleQtEvents();
        alone.refresh();
        EXPECT_FALSE(alone.indexingRow()->isHidden());
        alone.searchField()->setText("saf");
        emit alone.searchField()->textEdited("saf");
        alone.refresh();
        EXPECT_FALSE(alone.indexingRow()->isHidden());
        EXPECT_TRUE(alone.resultList()->isHidden());
        fixture.desktop.executor.runUntilIdle();
        alone.refresh();
        EXPECT_TRUE(alone.indexingRow()->isHidden());
        ASSERT_EQ(alone.resultRows().size(), 1u);
        EXPECT_EQ(fixture.applicationRegistry.scanCount(), 1u);
    }
    show();
    type(picker().searchField(), "saf");
    EXPECT_EQ(picker().searchField()->placeholderText(), "Search applications, e.g. Chrome");
    EXPECT_EQ(fixture.applicationRegistry.scanCount(), 2u);
    ASSERT_EQ(picker().resultRows().size(), 1u);
    EXPECT_EQ(picker().resultRows()[0]->record().displayName, "Safari");
    EXPECT_EQ(picker().dividerCount(), 0);

    // A tab switch builds a new picker, which indexes again.
    view->selectTab(SettingsTab::statistics);
    settle();
    view->selectTab(SettingsTab::apps);
    settle();
    EXPECT_EQ(fixture.applicationRegistry.scanCount(), 3u);
    EXPECT_TRUE(picker().searchField()->text().isEmpty());
}

TEST_F(AppsTabWidgetTest, PickerListsTenOfManyMatchesAndAChoiceFillsTheEditor)
{
    std::vector<platform::InstalledApplication> many;
    for (int index = 0; index < 25; ++index) {
        const std::string name = "Tool " + std::to_string(10 + index);
        many.push_back({"org.tool" + std::to_string(index), name, std::nullopt, name});
    }
    fixture.applicationRegistry.setApplications(many);
    show();
    type(picker().searchField(), "tool");
    EXPECT_EQ(picker().resultRows().size(), 10u);
    EXPECT_EQ(picker().dividerCount(), 9);

    type(picker().searchField(), "zzz");
    EXPECT_FALSE(picker().noMatchLabel()->isHidden());
    EXPECT_EQ(picker().noMatchLabel()->text(),
              "No matching applications. Try another name or enter an application ID manually.");
    type(picker().searchField(), "Tool 12");
    ASSERT_EQ(picker().resultRows().size(), 1u);
    picker().resultRows()[0]->click();
    settle();
    EXPECT_EQ(view->state().profileBundleIdentifier, "org.tool2");
    EXPECT_EQ(view->state().profileDisplayName, "Tool 12");
    EXPECT_EQ(tab().displayNameField()->text(), "Tool 12");
    EXPECT_EQ(picker().searchField()->text(), "Tool 12");
    EXPECT_FALSE(picker().selectedRow()->isHidden());
    EXPECT_EQ(picker().selectedIdentifier()->text(), "org.tool2");

    EXPECT_EQ(picker().manualEntryButton()->text(), "Enter Application ID Manually");
    picker().manualEntryButton()->click();
    settle();
    EXPECT_EQ(picker().manualEntryButton()->text(), "Hide Manual Application ID");
    type(picker().manualField(), " com.x ");
    EXPECT_EQ(view->state().profileBundleIdentifier, " com.x ");
    EXPECT_EQ(picker().selectedIdentifier()->text(), " com.x ");
    EXPECT_TRUE(tab().saveButton()->isEnabled());
    type(picker().manualField(), "  ");
    EXPECT_TRUE(picker().selectedRow()->isHidden());
    EXPECT_FALSE(tab().saveButton()->isEnabled());
    EXPECT_FALSE(tab().identifierProblemLabel()->isVisible());
}

TEST_F(AppsTabWidgetTest, ATypedIdThatIsNoApplicationIdAndInstructionsTooLongAreNamedWhereTheyAreTyped)
{
    show();
    picker().manualEntryButton()->click();
    settle();
    type(picker().manualField(), "!!! <> not/an/id");
    EXPECT_TRUE(tab().identifierProblemLabel()->isVisible());
    EXPECT_TRUE(tab().identifierProblemLabel()->text().startsWith("This is not an application ID."));
    EXPECT_FALSE(tab().saveButton()->isEnabled());
    // Right under the field the ID is typed in.
    EXPECT_GT(tab().identifierProblemLabel()->mapTo(&widget, QPoint()).y(),
              picker().manualField()->mapTo(&widget, QPoint()).y());
    testing::checkScreenshots(widget, "settings-apps-invalid-id");
    tab().saveButton()->click();
    settle();
    EXPECT_TRUE(fixture.settings->applicationProfiles.value().empty());

    type(picker().manualField(), "org.gnome.TextEditor");
    EXPECT_FALSE(tab().identifierProblemLabel()->isVisible());
    EXPECT_TRUE(tab().saveButton()->isEnabled());
    EXPECT_EQ(tab().instructionsCounterLabel()->text(), "0/600");
    tab().instructionsField()->setPlainText(QString(601, 'a'));
    settle();
    EXPECT_EQ(tab().instructionsCounterLabel()->text(), "601/600");
    EXPECT_TRUE(tab().instructionsProblemLabel()->isVisible());
    EXPECT_FALSE(tab().saveButton()->isEnabled());
}

TEST_F(AppsTabWidgetTest, IconsComeFromTheEntryAfreshWithFallbacks)
{
    testing::TemporaryDirectory folder;
    const QString png = QString::fromStdString((folder / "red.png").string());
    writeSquare(png, Qt::red);
    const auto themeFolder = folder / "themes" / "QuilloraFixtureTheme";
    testing::writeText(themeFolder / "index.theme",
                       "[Icon Theme]\nName=QuilloraFixtureTheme\nDirectories=32x32/apps\n\n"
                       "[32x32/apps]\nSize=32\nType=Fixed\n");
    std::filesystem::create_directories(themeFolder / "32x32" / "apps");
    writeSquare(QString::fromStdString((themeFolder / "32x32" / "apps" / "fixture-green.png").string()), Qt::green);
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths(QStringList{QString::fromStdString((folder / "themes").string())} + oldPaths);
    QIcon::setThemeName(QStringLiteral("QuilloraFixtureTheme"));

    auto& registry = fixture.applicationRegistry;
    registry.setApplications({{"org.red", "red", std::nullopt, "Red", png.toStdString()},
                              {"org.green", "green", std::nullopt, "Green", "fixture-green"}});
    ApplicationIconView red(registry, "org.red", ApplicationIconView::Kind::picker, 24);
    ApplicationIconView green(registry, "org.green", ApplicationIconView::Kind::row, 28);
    EXPECT_EQ(centreColour(red), QColor(Qt::red));
    EXPECT_EQ(centreColour(green), QColor(Qt::green));

    // Unknown identifiers, and ones that would leave the folders, draw the fallbacks.
    for (const char* identifier : {"org.unknown", "../x", "a/b", ".x"}) {
        ApplicationIconView picked(registry, identifier, ApplicationIconView::Kind::picker, 24);
        ApplicationIconView row(registry, identifier, ApplicationIconView::Kind::row, 28);
        EXPECT_TRUE(installedApplicationIcon(registry, identifier).isNull()) << identifier;
        EXPECT_EQ(picked.grab().toImage(),
                  ApplicationIconView(registry, "org.none", ApplicationIconView::Kind::picker, 24).grab().toImage())
            << identifier;
        EXPECT_NE(row.grab().toImage(), picked.grab().toImage().scaled(28, 28)) << identifier;
    }

    // An application installed after a drawing shows its icon at the next one.
    ApplicationIconView later(registry, "org.later", ApplicationIconView::Kind::picker, 24);
    const QColor before = centreColour(later);
    auto applications = registry.installedApplications();
    applications.push_back({"org.later", "later", std::nullopt, "Later", png.toStdString()});
    registry.setApplications(applications);
    EXPECT_NE(before, QColor(Qt::red));
    EXPECT_EQ(centreColour(later), QColor(Qt::red));

    QIcon::setThemeName(oldTheme);
    QIcon::setThemeSearchPaths(oldPaths);
}

TEST_F(AppsTabWidgetTest, ListsAndEditorFollowTheStoreAndTheFocusedApplication)
{
    show();
    const auto disabledTexts = [&] {
        std::vector<QString> texts;
        for (auto* label : widget.sections()[0]->card()->findChildren<QLabel*>()) {
            texts.push_back(label->text());
        }
        return texts;
    };
    EXPECT_EQ(disabledTexts(),
              std::vector<QString>{"No apps are disabled. Apps you turn off from the tray menu will appear here."});
    fixture.settings->addDisabledApplication("com.apple.mail", "Mail");
    settle();
    const auto remove = buttonsWithTooltip("Remove Mail from disabled apps");
    ASSERT_EQ(remove.size(), 1u);
    remove[0]->click();
    settle();
    EXPECT_TRUE(fixture.settings->disabledAppRules.value().empty());
    EXPECT_EQ(disabledTexts().size(), 1u);

    // The help text while no other application is known, then the focused one.
    EXPECT_FALSE(tab().noCurrentApplicationLabel()->isHidden());
    fixture.focusModel->start();
    settle();
    EXPECT_TRUE(tab().noCurrentApplicationLabel()->isHidden());
    EXPECT_EQ(tab().currentApplicationValue()->firstLine()->text(), "TextEdit");
    tab().useCurrentApplicationButton()->click();
    settle();
    EXPECT_EQ(tab().displayNameField()->text(), "TextEdit");

    ASSERT_EQ(tab().lengthPicker()->count(), 4);
    EXPECT_EQ(tab().contextPicker()->itemText(0), "Use automatic mode");
    EXPECT_EQ(tab().contextPicker()->count(), 13);
    EXPECT_EQ(tab().emojiPicker()->itemText(0), "Use global emoji shortcuts");
    tab().lengthPicker()->setCurrentIndex(1);
    emit tab().lengthPicker()->activated(1);
    tab().instructionsField()->setPlainText("Be brief.");
    settle();
    const int twoLines = tab().instructionsField()->height();
    tab().instructionsField()->setPlainText("1\n2\n3\n4\n5\n6");
    settle();
    EXPECT_GT(tab().instructionsField()->height(), twoLines);
    tab().instructionsField()->setPlainText("Be brief.");
    tab().saveButton()->click();
    settle();
    ASSERT_EQ(fixture.settings->applicationProfiles.value().size(), 1u);
    EXPECT_EQ(fixture.settings->applicationProfiles.value()[0].customInstructions, "Be brief.");
    EXPECT_EQ(fixture.settings->applicationProfiles.value()[0].wordCountPresetOverride,
              SuggestionWordCountPreset::threeToSeven);

    // The row's switch changes the store only; delete leaves the editor filled.
    auto* rowSwitch = tab().profileList()->findChild<QCheckBox*>();
    ASSERT_NE(rowSwitch, nullptr);
    rowSwitch->click();
    settle();
    EXPECT_FALSE(fixture.settings->applicationProfiles.value()[0].isAutocompleteEnabled);
    EXPECT_TRUE(view->state().profileAutocompleteEnabled);
    view->updateState([](SettingsViewState& state) { state.profileDisplayName = "Other"; });
    buttonsWithTooltip("Edit TextEdit").at(0)->click();
    settle();
    EXPECT_EQ(tab().displayNameField()->text(), "TextEdit");
    buttonsWithTooltip("Delete TextEdit profile").at(0)->click();
    settle();
    EXPECT_TRUE(fixture.settings->applicationProfiles.value().empty());
    EXPECT_EQ(view->state().profileBundleIdentifier, "com.apple.TextEdit");
    fixture.focusModel->stop();
}

TEST_F(AppsTabWidgetTest, RendersInLightAndDarkAtBothScales)
{
    fixture.settings->addDisabledApplication("com.apple.mail", "Mail");
    auto notes = ApplicationProfileRule{};
    notes.bundleIdentifier = "com.apple.Notes";
    notes.displayName = "Notes";
    notes.emojiSuggestionsEnabledOverride = false;
    notes.customInstructions = "Write in full sentences and keep a friendly tone in every note.";
    auto safari = ApplicationProfileRule{};
    safari.bundleIdentifier = "com.apple.Safari";
    safari.displayName = "Safari";
    safari.wordCountPresetOverride = SuggestionWordCountPreset::threeToSeven;
    fixture.settings->applicationProfiles.set({notes, safari});
    show();
    widget.resize(820, 1400);
    type(picker().searchField(), "a");
    for (const bool dark : {false, true}) {
        widget.setPalette(testing::schemePalette(dark));
        settle();
        testing::checkScreenshots(widget, std::string("settings-apps-") + (dark ? "dark" : "light"));
    }
}

}  // namespace
}  // namespace quillora
