#include "settings/tabs/StatisticsTab.h"

#include "foundation/NumberFormatting.h"
#include "personalization/CompletionStatisticsStore.h"
#include "personalization/StatisticsInsights.h"
#include "platform/Locale.h"
#include "settings/SettingsView.h"

namespace quillora {

std::string_view insightsTimeRangeLabel(InsightsTimeRange range)
{
    switch (range) {
    case InsightsTimeRange::day: return "Day";
    case InsightsTimeRange::week: return "Week";
    case InsightsTimeRange::month: return "Month";
    case InsightsTimeRange::allTime: return "All Time";
    }
    return {};
}

std::string_view insightsActivityMetricLabel(InsightsActivityMetric metric)
{
    switch (metric) {
    case InsightsActivityMetric::wordsAccepted: return "Words";
    case InsightsActivityMetric::keystrokesSaved: return "Keystrokes Saved";
    }
    return {};
}

StatisticsSection statisticsSection(const CompletionStatisticsStore& store)
{
    const bool isOn = store.isEnabled().value();
    return {isOn, isOn, store.snapshot().value().hasRecordedData()};
}

InsightsPresentation insightsPresentation(const InsightsSummary& summary, InsightsActivityMetric metric,
                                          const foundation::Calendar& calendar, std::string_view locale)
{
    InsightsPresentation presentation{
        .cards = {{
            {"pencil.and.outline", foundation::localizedInteger(summary.wordsAccepted, locale), "Words Accepted"},
            {"keyboard", foundation::localizedInteger(summary.keystrokesSaved, locale), "Keystrokes Saved"},
            {"clock", formattedTimeSaved(summary.timeSavedSeconds), "Time Saved"},
        }},
        .bars = {},
        .valueAxisLabel = std::string(insightsActivityMetricLabel(metric)),
        .averageRule = std::nullopt,
        .appRows = {},
    };
    for (const auto& point : summary.series) {
        const auto day = calendar.dayInterval(point.date);
        presentation.bars.push_back({point.date, day.end, point.value});
    }
    if (summary.averageValue > 0) {
        presentation.averageRule = summary.averageValue;
    }
    for (const auto& row : summary.appRows) {
        presentation.appRows.push_back({row.id, row.displayName, foundation::localizedInteger(row.value, locale),
                                        std::to_string(row.percent) + "%", row.percent});
    }
    return presentation;
}

InsightsPresentation insightsPresentation(const CompletionStatisticsStore& store, InsightsSelection selection,
                                          foundation::WallTime now)
{
    return insightsPresentation(store.activityBuckets(selection.range, selection.metric, now), selection.metric,
                                store.calendar(), platform::Locale::current().identifier());
}

StatisticsSection statisticsSection(const SettingsView& view)
{
    const auto& store = view.services().completionStatisticsStore;
    return store ? statisticsSection(*store) : StatisticsSection{};
}

InsightsPresentation insightsPresentation(const SettingsView& view, InsightsSelection selection)
{
    const auto& store = view.services().completionStatisticsStore;
    if (!store) {
        return insightsPresentation(InsightsSummary{}, selection.metric, foundation::Calendar(),
                                    platform::Locale::current().identifier());
    }
    return insightsPresentation(*store, selection, view.now());
}

void SettingsView::setStatisticsEnabled(bool enabled)
{
    if (services_.completionStatisticsStore) {
        services_.completionStatisticsStore->setEnabled(enabled);
    }
}

void SettingsView::resetStatistics()
{
    if (services_.completionStatisticsStore) {
        services_.completionStatisticsStore->reset();
    }
}

}  // namespace quillora
