#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QPushButton>

#include "foundation/Bytes.h"
#include "personalization/CompletionStatisticsStore.h"
#include "platform/Locale.h"
#include "settings/SettingsView.h"
#include "settings/views/InsightsStatisticsWidget.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsViewWidget.h"
#include "settings/views/StatisticsTabWidget.h"
#include "support/SettingsViewFixture.h"
#include "ui/QtWidgetsApplicationForTests.h"
#include "ui/WidgetScreenshots.h"

namespace quillora {
namespace {

class StatisticsTabWidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureQtWidgetsApplication(); }

    StatisticsTabWidgetTest()
    {
        // 2026-12-15 10:00 UTC.
        fixture.desktop.executor.setWallTime(foundation::WallTime::fromTimeIntervalSince1970(1797328800));
    }

    // A store over the snapshot, stored as the store writes it.
    void useSnapshot(const CompletionStatisticsSnapshot& snapshot, bool enabled)
    {
        const std::string json = snapshot.encodedJson().value();
        fixture.statisticsDefaults.set(CompletionStatisticsStore::snapshotKey,
                                       foundation::Bytes(json.begin(), json.end()));
        fixture.statisticsDefaults.set(CompletionStatisticsStore::enabledKey, enabled);
        fixture.statistics = std::make_shared<CompletionStatisticsStore>(
            fixture.statisticsDefaults, foundation::Calendar::withTimeZone("Europe/Zurich").value());
        view = fixture.makeView(SettingsTab::statistics);
        widget = std::make_unique<SettingsViewWidget>(*view);
    }
    foundation::WallTime dayStart(int daysBefore) const
    {
        const auto& calendar = fixture.statistics->calendar();
        return calendar.addingDays(-daysBefore, calendar.startOfDay(fixture.desktop.executor.now())).value();
    }
    void show()
    {
        widget->resize(820, 1000);
        widget->show();
        settle();
    }
    void settle()
    {
        testing::settleQtEvents();
        fixture.desktop.executor.runUntilIdle();
        testing::settleQtEvents();
    }
    StatisticsTabWidget& tab() { return *dynamic_cast<StatisticsTabWidget*>(widget->tabContent()); }
    InsightsStatisticsWidget& insights() { return *tab().insights(); }
    int barCount()
    {
        int bars = 0;
        for (auto* series : insights().chart()->series()) {
            bars += series->type() == QAbstractSeries::SeriesTypeArea ? 1 : 0;
        }
        return bars;
    }
    std::optional<double> averageRule()
    {
        for (auto* series : insights().chart()->series()) {
            if (series->type() == QAbstractSeries::SeriesTypeLine) {
                return static_cast<QLineSeries*>(series)->at(0).y();
            }
        }
        return std::nullopt;
    }

    platform::Locale::Override locale{platform::Locale("en_US")};
    testing::SettingsViewFixture fixture;
    std::unique_ptr<SettingsView> view;
    std::unique_ptr<SettingsViewWidget> widget;
};

TEST_F(StatisticsTabWidgetTest, SwitchHintAndResetFollowTheStore)
{
    CompletionStatisticsSnapshot recorded;
    recorded.dailyBuckets = {{dayStart(0), 3, 15}};
    useSnapshot(recorded, false);
    show();
    EXPECT_EQ(tab().insights(), nullptr);
    EXPECT_FALSE(tab().offHint()->isHidden());
    EXPECT_TRUE(tab().resetButton()->isEnabled());
    tab().resetButton()->click();
    settle();
    EXPECT_FALSE(fixture.statistics->snapshot().value().hasRecordedData());
    EXPECT_FALSE(tab().resetButton()->isEnabled());

    tab().trackingSwitch()->click();
    settle();
    EXPECT_EQ(fixture.statisticsDefaults.value(CompletionStatisticsStore::enabledKey),
              platform::UserDefaultsValue(true));
    ASSERT_NE(tab().insights(), nullptr);
    EXPECT_TRUE(tab().offHint()->isHidden());
    EXPECT_EQ(insights().cardValue(0)->text(), "0");
    EXPECT_EQ(insights().cardValue(2)->text(), "0 min");
    EXPECT_FALSE(insights().noActivityLabel()->isHidden());
    EXPECT_EQ(insights().noActivityLabel()->text(), "No activity in this range yet.");
    EXPECT_FALSE(insights().noAppsLabel()->isHidden());
}

TEST_F(StatisticsTabWidgetTest, InsightsStartAtMonthAndWordsAndFollowTheirPickers)
{
    CompletionStatisticsSnapshot snapshot;
    snapshot.dailyBuckets = {{dayStart(30), 99, 99}, {dayStart(20), 10, 40}, {dayStart(3), 20, 60}};
    snapshot.appBuckets = {{"com.apple.mail", 1, 30}, {"com.apple.Notes", 1, 20}, {"com.apple.Safari", 1, 2}};
    useSnapshot(snapshot, true);
    show();
    EXPECT_EQ(insights().selection(), InsightsSelection{});
    EXPECT_EQ(insights().rangePicker()->currentIndex(), 2);
    EXPECT_EQ(insights().metricPicker()->currentText(), "Words");
    EXPECT_EQ(insights().cardValue(0)->text(), "30");
    EXPECT_EQ(barCount(), 2);
    EXPECT_EQ(averageRule(), 15.0);
    const auto* percent = insights().appList()->findChild<QLabel*>(QStringLiteral("percent"));
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(percent->text(), "33%");

    insights().rangePicker()->button(1)->click();
    settle();
    EXPECT_EQ(insights().cardValue(0)->text(), "20");
    EXPECT_EQ(barCount(), 1);
    EXPECT_EQ(insights().appList()->findChild<QLabel*>(QStringLiteral("percent"))->text(), "33%");
    insights().metricPicker()->setCurrentIndex(1);
    emit insights().metricPicker()->activated(1);
    settle();
    EXPECT_EQ(insights().cardValue(0)->text(), "20");
    EXPECT_EQ(insights().appList()->findChild<QLabel*>(QStringLiteral("percent"))->text(), "58%");

    // Switching tracking off and on, or leaving the tab, starts new insights at Month and Words.
    view->setStatisticsEnabled(false);
    settle();
    view->setStatisticsEnabled(true);
    settle();
    EXPECT_EQ(insights().selection(), InsightsSelection{});
    insights().rangePicker()->button(0)->click();
    view->selectTab(SettingsTab::apps);
    settle();
    view->selectTab(SettingsTab::statistics);
    settle();
    EXPECT_EQ(insights().selection(), InsightsSelection{});
}

TEST_F(StatisticsTabWidgetTest, RendersWithDataAndWithTrackingOffInLightAndDark)
{
    CompletionStatisticsSnapshot snapshot;
    snapshot.dailyBuckets = {{dayStart(12), 140, 700},
                             {dayStart(9), 320, 1500},
                             {dayStart(4), 90, 420},
                             {dayStart(1), 260, 1300},
                             {dayStart(0), 12345, 40000}};
    snapshot.appBuckets = {
        {"com.apple.mail", 400, 2000}, {"com.apple.Notes", 250, 1100}, {"com.apple.Safari", 120, 600}};
    for (const bool enabled : {true, false}) {
        useSnapshot(snapshot, enabled);
        show();
        for (const bool dark : {false, true}) {
            widget->setPalette(testing::schemePalette(dark));
            settle();
            testing::checkScreenshots(*widget, std::string("settings-statistics-") + (enabled ? "data-" : "off-") +
                                                   (dark ? "dark" : "light"));
        }
        if (enabled) {
            bool annotated = false;
            for (auto* item : insights().chart()->childItems()) {
                annotated = annotated || item->data(0).toString() == "avg";
            }
            EXPECT_TRUE(annotated);
        }
    }
}

}  // namespace
}  // namespace quillora
