#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Bytes.h"
#include "foundation/VirtualTimeExecutor.h"
#include "personalization/CompletionStatisticsStore.h"
#include "platform/Locale.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "settings/tabs/AppsTab.h"
#include "settings/tabs/StatisticsTab.h"
#include "support/SettingsViewFixture.h"

namespace quillora {
namespace {

using foundation::WallTime;

class StatisticsTabTest : public ::testing::Test {
protected:
    StatisticsTabTest() { executor.setWallTime(now); }

    // A store over a snapshot stored as the store writes it.
    std::unique_ptr<CompletionStatisticsStore> storeWith(const CompletionStatisticsSnapshot& snapshot,
                                                         bool enabled = true)
    {
        const std::string json = snapshot.encodedJson().value();
        defaults.set(CompletionStatisticsStore::snapshotKey, foundation::Bytes(json.begin(), json.end()));
        defaults.set(CompletionStatisticsStore::enabledKey, enabled);
        return std::make_unique<CompletionStatisticsStore>(defaults, zurich);
    }

    // The first moment of the day `days` before today in Zurich (midnight is 23:00 UTC in winter).
    WallTime dayStart(int daysBefore) const { return zurich.addingDays(-daysBefore, zurich.startOfDay(now)).value(); }

    std::vector<std::string> cardValues(const InsightsPresentation& presentation)
    {
        return {presentation.cards[0].value, presentation.cards[1].value, presentation.cards[2].value};
    }

    // 2026-12-15 10:00 UTC.
    const WallTime now = WallTime::fromTimeIntervalSince1970(1797328800);
    foundation::VirtualTimeExecutor executor;
    platform::InMemoryUserDefaults defaults;
    const foundation::Calendar zurich = foundation::Calendar::withTimeZone("Europe/Zurich").value();
    platform::Locale::Override locale{platform::Locale("en_US")};
};

TEST_F(StatisticsTabTest, SectionFollowsTheSwitchAndTheRecordedData)
{
    auto store = storeWith({}, false);
    EXPECT_EQ(statisticsSection(*store), (StatisticsSection{false, false, false}));
    store->setEnabled(true);
    EXPECT_EQ(defaults.value(CompletionStatisticsStore::enabledKey), platform::UserDefaultsValue(true));
    EXPECT_EQ(statisticsSection(*store), (StatisticsSection{true, true, false}));

    CompletionStatisticsSnapshot recorded;
    recorded.dailyBuckets = {{dayStart(0), 3, 15}};
    store = storeWith(recorded, false);
    EXPECT_EQ(statisticsSection(*store), (StatisticsSection{false, false, true}));
    store->reset();
    EXPECT_EQ(statisticsSection(*store), (StatisticsSection{false, false, false}));
    EXPECT_EQ(InsightsSelection{},
              (InsightsSelection{InsightsTimeRange::month, InsightsActivityMetric::wordsAccepted}));
}

TEST_F(StatisticsTabTest, CardsGroupNumbersByLocaleAndShowTheTimeSaved)
{
    struct Case {
        std::string locale;
        int64_t words;
        int64_t keystrokes;
        std::vector<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{{"en_US", 12345, 100, {"12,345", "100", "0.5 min"}},
                                           {"de_DE", 12345, 4000, {"12.345", "4.000", "20 min"}},
                                           {"en_US", 1, 20000, {"1", "20,000", "1.7 hr"}}}) {
        const platform::Locale::Override scoped{platform::Locale(c.locale)};
        CompletionStatisticsSnapshot snapshot;
        snapshot.dailyBuckets = {{dayStart(0), c.words, c.keystrokes}};
        EXPECT_EQ(cardValues(insightsPresentation(*storeWith(snapshot), {}, now)), c.expected) << c.locale;
    }

    const auto empty = insightsPresentation(*storeWith({}), {}, now);
    EXPECT_EQ(cardValues(empty), (std::vector<std::string>{"0", "0", "0 min"}));
    EXPECT_TRUE(empty.bars.empty());
    EXPECT_TRUE(empty.appRows.empty());
    EXPECT_EQ(empty.averageRule, std::nullopt);
}

TEST_F(StatisticsTabTest, ChartHasOneBarPerRecordedDayAndTheAverageRule)
{
    CompletionStatisticsSnapshot snapshot;
    snapshot.dailyBuckets = {{dayStart(30), 99, 99}, {dayStart(29), 10, 40}, {dayStart(3), 20, 60}};
    auto store = storeWith(snapshot);
    const auto month = insightsPresentation(*store, {}, now);
    EXPECT_EQ(month.bars,
              (std::vector<InsightsChartBar>{{dayStart(29), dayStart(28), 10}, {dayStart(3), dayStart(2), 20}}));
    EXPECT_EQ(month.averageRule, 15.0);
    EXPECT_EQ(month.valueAxisLabel, "Words");

    snapshot.dailyBuckets = {{dayStart(1), 0, 0}, {dayStart(0), 0, 0}};
    const auto idle = insightsPresentation(*storeWith(snapshot), {}, now);
    EXPECT_EQ(idle.bars.size(), 2u);
    EXPECT_EQ(idle.averageRule, std::nullopt);
}

TEST_F(StatisticsTabTest, RangeChangesCardsAndChartWhileMetricChangesTheBreakdown)
{
    CompletionStatisticsSnapshot snapshot;
    snapshot.dailyBuckets = {{dayStart(10), 5, 50}, {dayStart(0), 1, 2}};
    snapshot.appBuckets = {{"com.apple.mail", 1, 30}, {"com.apple.Notes", 1, 20}, {"com.apple.Safari", 1, 2}};
    auto store = storeWith(snapshot);
    const auto month = insightsPresentation(*store, {}, now);
    const auto week =
        insightsPresentation(*store, {InsightsTimeRange::week, InsightsActivityMetric::wordsAccepted}, now);
    EXPECT_EQ(cardValues(month), (std::vector<std::string>{"6", "52", "0.3 min"}));
    EXPECT_EQ(cardValues(week), (std::vector<std::string>{"1", "2", "0.0 min"}));
    EXPECT_EQ(week.bars.size(), 1u);
    EXPECT_EQ(week.appRows, month.appRows);
    ASSERT_EQ(month.appRows.size(), 3u);
    EXPECT_EQ(month.appRows[0].percentText, "33%");
    EXPECT_EQ(month.appRows[0].value, "1");

    const auto keystrokes =
        insightsPresentation(*store, {InsightsTimeRange::month, InsightsActivityMetric::keystrokesSaved}, now);
    EXPECT_EQ(cardValues(keystrokes), cardValues(month));
    EXPECT_EQ(keystrokes.valueAxisLabel, "Keystrokes Saved");
    EXPECT_EQ(keystrokes.appRows[0], (InsightsAppRow{"com.apple.mail", "Apple Mail", "30", "58%", 58}));
}

// The view's actions reach the services it was given.
TEST(SettingsViewTabActions, AppsAndStatisticsActionsDriveTheViewsServices)
{
    testing::SettingsViewFixture fixture;
    const auto view = fixture.makeView(SettingsTab::apps);
    EXPECT_EQ(view->currentProfileApplication(), std::nullopt);
    fixture.focusModel->start();
    const auto current = view->currentProfileApplication();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(applicationProfilesSection(*view).currentApplication, current);

    view->useCurrentApplication(current->first, current->second);
    view->saveApplicationProfile();
    ASSERT_EQ(fixture.settings->applicationProfiles.value().size(), 1u);
    const auto row = applicationProfilesSection(*view).rows.at(0);
    EXPECT_EQ(row.rule.bundleIdentifier, "com.apple.TextEdit");
    view->setApplicationProfileAutocompleteEnabled(row.rule.bundleIdentifier, false);
    EXPECT_FALSE(fixture.settings->applicationProfiles.value().at(0).isAutocompleteEnabled);
    view->removeApplicationProfile(row.rule.bundleIdentifier);
    EXPECT_TRUE(fixture.settings->applicationProfiles.value().empty());
    EXPECT_EQ(view->state().profileBundleIdentifier, "com.apple.TextEdit");

    fixture.settings->addDisabledApplication("com.apple.mail", "Mail");
    view->removeDisabledApplication("com.apple.mail");
    EXPECT_EQ(disabledAppsSection(*view).emptyText, std::string(AppsTab::noDisabledAppsText));
    fixture.focusModel->stop();

    view->setStatisticsEnabled(true);
    EXPECT_EQ(statisticsSection(*view), (StatisticsSection{true, true, false}));
    fixture.statistics->recordAccepted("two words", "com.apple.mail");
    EXPECT_EQ(insightsPresentation(*view, {}).cards[0].value, "2");
    view->resetStatistics();
    EXPECT_EQ(statisticsSection(*view), (StatisticsSection{true, true, false}));
}

}  // namespace
}  // namespace quillora
