#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>

#include "settings/SettingsView.h"
#include "settings/frame/SettingsSectionMap.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsTabContent.h"
#include "settings/views/SettingsViewWidget.h"
#include "ui/SettingsWindowTest.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

class SettingsViewWidgetTest : public testing::SettingsWindowTest {
protected:
    void show() { showWindow(); }

    std::vector<QString> shownHeaders()
    {
        std::vector<QString> headers;
        for (const SettingsFormSection* section : widget.sections()) {
            headers.push_back(section->header());
        }
        return headers;
    }
};

TEST_F(SettingsViewWidgetTest, TheSidebarListsEveryTabWithItsSymbolAndSubtitleTooltip)
{
    show();

    QListWidget* sidebar = widget.sidebar();
    ASSERT_EQ(sidebar->count(), 8);
    const QStringList titles{"General", "Completion", "Personalization", "Apps",
                             "Models",  "Appearance", "Statistics",      "Diagnostics"};
    for (int row = 0; row < sidebar->count(); ++row) {
        const SettingsTab tab = allCases<SettingsTab>[static_cast<std::size_t>(row)];
        EXPECT_EQ(sidebar->item(row)->text(), titles[row]);
        EXPECT_EQ(sidebar->item(row)->toolTip().toStdString(), subtitle(tab));
        EXPECT_FALSE(sidebar->item(row)->icon().isNull()) << row;
    }
    EXPECT_TRUE(sidebar->item(6)->toolTip().startsWith("aggregate"));

    const QWidget* column = sidebar->parentWidget();
    EXPECT_EQ(column->minimumWidth(), 176);
    EXPECT_EQ(column->maximumWidth(), 220);
    EXPECT_EQ(column->width(), 190);
    EXPECT_EQ(widget.minimumSize(), QSize(780, 560));
}

TEST_F(SettingsViewWidgetTest, TheSidebarAndTheSelectedTabFollowEachOther)
{
    show();

    widget.sidebar()->setCurrentRow(5);
    fixture.desktop.executor.runUntilIdle();
    EXPECT_EQ(view->selectedTab(), SettingsTab::appearance);
    EXPECT_EQ(widget.shownTab(), SettingsTab::appearance);

    view->selectTab(SettingsTab::models);
    fixture.desktop.executor.runUntilIdle();
    EXPECT_EQ(widget.sidebar()->currentRow(), 4);
    EXPECT_EQ(widget.shownTab(), SettingsTab::models);
}

TEST_F(SettingsViewWidgetTest, EachTabShowsExactlyItsSectionHeadersInOrder)
{
    show();
    for (const SettingsTab tab : allCases<SettingsTab>) {
        view->selectTab(tab);
        fixture.desktop.executor.runUntilIdle();
        std::vector<QString> expected;
        for (std::string_view header : settingsSectionHeaders(tab)) {
            expected.push_back(QString::fromUtf8(header.data(), static_cast<qsizetype>(header.size())));
        }
        EXPECT_EQ(shownHeaders(), expected) << title(tab);
        const QWidget* titleLabel = widget.detail()->widget()->findChild<QWidget*>("tabTitle");
        ASSERT_NE(titleLabel, nullptr);
        EXPECT_EQ(static_cast<const QLabel*>(titleLabel)->text().toStdString(), title(tab));
        EXPECT_EQ(titleLabel->font().pixelSize(), 16);
    }
}

TEST_F(SettingsViewWidgetTest, ATabSwitchBuildsNewWidgetsAndKeepsTheViewState)
{
    show();
    view->updateState([](SettingsViewState& state) {
        state.dictionaryTrigger = "brb";
        state.recordingShortcutType = ShortcutType::full;
    });
    fixture.desktop.executor.runUntilIdle();
    const QPointer<QWidget> oldColumn = widget.detail()->widget();
    const QPointer<SettingsFormSection> oldSection = widget.sections().front();
    SettingsViewState before = view->state();

    view->selectTab(SettingsTab::statistics);
    fixture.desktop.executor.runUntilIdle();
    view->selectTab(SettingsTab::general);
    fixture.desktop.executor.runUntilIdle();

    EXPECT_TRUE(oldColumn.isNull());
    EXPECT_TRUE(oldSection.isNull());
    EXPECT_EQ(view->state(), before);
}

TEST_F(SettingsViewWidgetTest, TheFirstShowingSelectsGeneralAndRefreshesLoginItemThenPermissions)
{
    view->selectTab(SettingsTab::diagnostics);
    EXPECT_TRUE(fixture.journal.entries().empty()) << "nothing runs before the widget is shown";

    show();
    EXPECT_EQ(view->selectedTab(), SettingsTab::general);
    EXPECT_EQ(widget.shownTab(), SettingsTab::general);
    EXPECT_EQ(fixture.journal.entries(), (std::vector<std::string>{"loginItems.status", "screenCapture.access"}));

    // Bringing the window forward again runs nothing and keeps the tab the user left.
    view->selectTab(SettingsTab::apps);
    fixture.desktop.executor.runUntilIdle();
    widget.hide();
    fixture.journal.clear();
    show();
    EXPECT_TRUE(fixture.journal.entries().empty());
    EXPECT_EQ(view->selectedTab(), SettingsTab::apps);

    const auto fresh = fixture.makeView();
    EXPECT_EQ(fresh->state(), SettingsViewState());
}

TEST_F(SettingsViewWidgetTest, APublicationBurstWithinOneTurnCausesOneRefresh)
{
    show();
    const int before = widget.refreshCount();
    for (int index = 0; index < 50; ++index) {
        fixture.settings->appearanceTheme.set(index % 2 == 0 ? QuilloraAppearanceTheme::dark
                                                             : QuilloraAppearanceTheme::light);
    }
    fixture.desktop.executor.runUntilIdle();
    EXPECT_EQ(widget.refreshCount(), before + 1);
}

TEST_F(SettingsViewWidgetTest, EveryTabsFrameRendersAtBothScales)
{
    show();
    for (const SettingsTab tab : allCases<SettingsTab>) {
        view->selectTab(tab);
        fixture.desktop.executor.runUntilIdle();
        testing::settleQtEvents();
        testing::checkScreenshots(widget, "settings-frame-" + std::string(toRawValue(tab)));
    }
}

}  // namespace
}  // namespace quillora
