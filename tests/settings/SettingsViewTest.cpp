#include <gtest/gtest.h>

#include "settings/SettingsView.h"
#include "support/SettingsViewFixture.h"

namespace quillora {
namespace {

class SettingsViewTest : public ::testing::Test {
protected:
    testing::SettingsViewFixture fixture;
};

TEST_F(SettingsViewTest, TheOnScreenStepsRunOnceInOrder)
{
    const auto view = fixture.makeView(SettingsTab::general);
    view->selectTab(SettingsTab::models);
    view->viewDidAppear();
    EXPECT_EQ(view->selectedTab(), SettingsTab::general);
    EXPECT_EQ(fixture.journal.entries(), (std::vector<std::string>{"loginItems.status", "screenCapture.access"}));

    view->selectTab(SettingsTab::apps);
    fixture.journal.clear();
    view->viewDidAppear();
    EXPECT_TRUE(fixture.journal.entries().empty());
    EXPECT_EQ(view->selectedTab(), SettingsTab::apps);
}

TEST_F(SettingsViewTest, TheViewStateIsPublishedOnlyWhenItChanges)
{
    const auto view = fixture.makeView();
    int publications = 0;
    const auto subscription = view->viewState().publisher().dropFirst().sink([&](const auto&) { ++publications; });
    view->selectTab(SettingsTab::general);
    view->dismissChangelog();
    EXPECT_EQ(publications, 0);
    view->showChangelog();
    view->showChangelog();
    EXPECT_EQ(publications, 1);
    EXPECT_TRUE(view->state().isShowingChangelog);
}

TEST_F(SettingsViewTest, TheChangelogAddressIsTheReleaseNotesOfTheVersionText)
{
    const auto view = fixture.makeView();
    EXPECT_EQ(view->changelogURL(), fixture.updateManager->releaseNotesURL("1.4 (27)"));
    EXPECT_FALSE(view->changelogURL().empty());
    EXPECT_EQ(SettingsView({}, SettingsTab::general, fixture.platform()).changelogURL(), "");
}

TEST_F(SettingsViewTest, AnUpdateCheckOfAClosedWindowDoesNothing)
{
    auto view = fixture.makeView();
    (void)view->startManualUpdateCheck();
    view.reset();
    fixture.desktop.executor.advance(1.0);
    EXPECT_TRUE(fixture.alerts.alerts().empty());

    view = fixture.makeView();
    (void)view->startManualUpdateCheck();
    fixture.desktop.executor.advance(1.0);
    ASSERT_EQ(fixture.alerts.alerts().size(), 1u);
    EXPECT_EQ(fixture.alerts.alerts().front().messageText, "Updates Unavailable");
}

}  // namespace
}  // namespace quillora
