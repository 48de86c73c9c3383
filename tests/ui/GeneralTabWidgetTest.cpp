#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "menubar/views/MenuColors.h"
#include "menubar/views/SwitchToggle.h"
#include "settings/SettingsView.h"
#include "settings/controls/ChangelogSheetView.h"
#include "settings/tabs/GeneralTab.h"
#include "settings/views/ChangelogSheetViewWidget.h"
#include "settings/views/GeneralTabWidget.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsViewWidget.h"
#include "ui/SettingsWindowTest.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

using platform::LoginItemStatus;

class GeneralTabWidgetTest : public testing::SettingsWindowTest {
protected:
    void SetUp() override { showWindow(); }
    GeneralTabWidget& tab() { return *static_cast<GeneralTabWidget*>(widget.tabContent()); }
};

TEST_F(GeneralTabWidgetTest, TheLoginItemRowFollowsTheServiceState)
{
    struct Case {
        const char* name;
        LoginItemStatus status;
        std::optional<std::string> failure;
        bool on, enabled;
        std::optional<QString> message;
        MenuColor color;
    };
    const std::vector<Case> cases{
        {"approval",
         LoginItemStatus::requiresApproval,
         {},
         false,
         true,
         QString("The desktop requires approval for this autostart entry in its settings."),
         MenuColor::orange},
        {"unavailable with error", LoginItemStatus::unknown, std::string("could not register"), false, false,
         QString("could not register"), MenuColor::red},
        {"unavailable",
         LoginItemStatus::unknown,
         {},
         false,
         false,
         QString::fromUtf8(LaunchAtLoginService::unknownMessage.data()),
         MenuColor::secondaryLabel},
        {"enabled", LoginItemStatus::enabled, {}, true, true, {}, MenuColor::label},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.loginItems.items.setStatus(c.status);
        if (c.failure) {
            fixture.loginItems.items.failNextSwitch(*c.failure);
            fixture.launchAtLogin->setEnabled(true);
        } else {
            fixture.launchAtLogin->setEnabled(c.status == LoginItemStatus::enabled);
            fixture.loginItems.items.setStatus(c.status);
            fixture.launchAtLogin->refresh();
        }
        settle();
        EXPECT_EQ(tab().launchAtLoginSwitch()->isChecked(), c.on);
        EXPECT_EQ(tab().launchAtLoginSwitch()->isEnabled(), c.enabled);
        EXPECT_EQ(tab().launchAtLoginMessage()->isVisibleTo(&widget), c.message.has_value());
        if (c.message) {
            EXPECT_EQ(tab().launchAtLoginMessage()->text(), *c.message);
            EXPECT_EQ(tab().launchAtLoginMessage()->textColor(), MenuColors::color(c.color, widget.palette()));
        }
    }
}

TEST_F(GeneralTabWidgetTest, TheSwitchRegistersAndUnregistersTheLoginItem)
{
    fixture.journal.clear();
    tab().launchAtLoginSwitch()->click();
    settle();
    EXPECT_EQ(fixture.loginItems.items.status(), LoginItemStatus::enabled);
    EXPECT_TRUE(tab().launchAtLoginSwitch()->isChecked());
    tab().launchAtLoginSwitch()->click();
    settle();
    EXPECT_EQ(fixture.loginItems.items.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(fixture.journal.withPrefix("loginItems.register").size(), 1u);
    EXPECT_EQ(fixture.journal.withPrefix("loginItems.unregister").size(), 1u);
}

TEST_F(GeneralTabWidgetTest, UpdatesShowTheVersionAndInABuildWithoutAFeedWhyNoCheckCanRun)
{
    EXPECT_EQ(tab().versionValue()->text(), "1.4 (27)");
    EXPECT_EQ(tab().uninstallNote()->text().toStdString(), uninstallNoteText(UninstallLocations::current()));
    QPushButton* check = tab().checkForUpdatesButton();
    EXPECT_EQ(check->accessibleName(), "Check for Updates");
    // As the tray menu's entry: greyed, and the reason with what to do under it.
    EXPECT_FALSE(check->isEnabled());
    EXPECT_TRUE(tab().updateNote()->isVisible());
    EXPECT_EQ(tab().updateNote()->text().toStdString(), fixture.updateManager->unavailableReason().value_or("none"));
    EXPECT_TRUE(tab().updateNote()->text().startsWith("This build has no update feed configured"));
    testing::checkScreenshots(widget, "settings-general-no-updates");
    check->click();
    fixture.desktop.executor.advance(1.0);
    EXPECT_TRUE(fixture.alerts.alerts().empty());
    EXPECT_EQ(fixture.updater.startCount(), 0);
    EXPECT_EQ(fixture.updater.checkCount(), 0);
}

TEST_F(GeneralTabWidgetTest, WhatsNewOpensAFreshSheetThatDoneAndReturnClose)
{
    for (const bool byReturn : {false, true}) {
        SCOPED_TRACE(byReturn ? "Return" : "Done");
        tab().whatsNewButton()->click();
        settle();
        EXPECT_TRUE(view->state().isShowingChangelog);
        const QPointer<ChangelogSheetViewWidget> sheet = widget.changelogSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->size(), QSize(560, 460));
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->sheet()->changelogURL(), view->changelogURL());
        EXPECT_FALSE(sheet->isShowingLoading());
        EXPECT_EQ(sheet->notes()->text(), "This build comes with no release notes.");
        EXPECT_TRUE(sheet->notes()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        if (byReturn) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(sheet.data(), &press);
        } else {
            sheet->doneButton()->click();
        }
        settle();
        EXPECT_TRUE(sheet.isNull());
        EXPECT_FALSE(view->state().isShowingChangelog);
    }
}

TEST_F(GeneralTabWidgetTest, TheSheetShowsLoadingUntilItsTaskRuns)
{
    const auto sheet = ChangelogSheetView::create("https://updates.example.com/release-notes/1.4.html");
    ChangelogSheetViewWidget dialog(sheet);
    EXPECT_TRUE(dialog.isShowingLoading());
    for (const char* text : {"What's New in Quillora", "Release notes of this build", "Loading release notes..."}) {
        bool found = false;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            found = found || label->text() == text;
        }
        EXPECT_TRUE(found) << text;
    }
    EXPECT_EQ(dialog.doneButton()->text(), "Done");
    EXPECT_NE(dialog.findChild<QFrame*>("divider"), nullptr);
    testing::checkScreenshots(dialog, "settings-changelog-loading");

    (void)sheet->loadReleaseNotes();
    fixture.desktop.executor.runUntilIdle();
    EXPECT_FALSE(dialog.isShowingLoading());
    testing::checkScreenshots(dialog, "settings-changelog-loaded");
}

}  // namespace
}  // namespace quillora
