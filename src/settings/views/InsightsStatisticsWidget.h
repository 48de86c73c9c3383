#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "settings/tabs/StatisticsTab.h"

class QComboBox;
class QVBoxLayout;

class QChart;
class QChartView;

namespace quillora {

class SettingsLabel;
class SettingsSegmentedPicker;
class SettingsView;

// A card of the insights: a rounded translucent rectangle with a light rim.
class InsightsCardFrame final : public QWidget {
public:
    explicit InsightsCardFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The statistics' insights: the range, three figures, the daily activity chart with its
// average and the breakdown by application. Its range and metric live as long as it does and
// start at Month and Words; everything else is recomputed from the store at each refresh.
class InsightsStatisticsWidget final : public QWidget {
public:
    explicit InsightsStatisticsWidget(SettingsView& view, QWidget* parent = nullptr);

    void refresh();

    const InsightsSelection& selection() const { return selection_; }
    const InsightsPresentation& shown() const { return shown_; }
    SettingsSegmentedPicker* rangePicker() const { return range_; }
    QComboBox* metricPicker() const { return metric_; }
    SettingsLabel* cardValue(int index) const { return cardValues_.at(static_cast<std::size_t>(index)); }
    SettingsLabel* noActivityLabel() const { return noActivity_; }
    QChartView* chartView() const { return chartView_; }
    QChart* chart() const;
    SettingsLabel* noAppsLabel() const { return noApps_; }
    QWidget* appList() const { return appList_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildChart();
    void rebuildApps();
    void placeAverageAnnotation();
    void fitCardValues();

    SettingsView& view_;
    InsightsSelection selection_;
    InsightsPresentation shown_;
    bool hasShown_ = false;
    SettingsSegmentedPicker* range_;
    std::array<SettingsLabel*, 3> cardValues_{};
    std::array<SettingsLabel*, 3> cardCaptions_{};
    QComboBox* metric_;
    QWidget* noActivityPanel_;
    SettingsLabel* noActivity_;
    QChartView* chartView_;
    SettingsLabel* noApps_;
    QWidget* appList_;
    QVBoxLayout* appListLayout_;
};

}  // namespace quillora
