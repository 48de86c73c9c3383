#pragma once

#include "settings/tabs/StatisticsTab.h"
#include "settings/views/SettingsTabContent.h"

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace quillora {

class InsightsStatisticsWidget;
class SettingsLabel;

// The Statistics tab: the tracking switch, the insights or the hint, and the reset button.
class StatisticsTabWidget final : public SettingsTabContent {
public:
    explicit StatisticsTabWidget(Context context);
    ~StatisticsTabWidget() override;

    void refresh() override;

    QCheckBox* trackingSwitch() const { return tracking_; }
    // The insights while tracking is on, else none.
    InsightsStatisticsWidget* insights() const { return insights_; }
    QWidget* offHint() const { return hint_; }
    QPushButton* resetButton() const { return reset_; }

private:
    QCheckBox* tracking_;
    QWidget* insightsHolder_;
    QVBoxLayout* insightsLayout_;
    InsightsStatisticsWidget* insights_ = nullptr;
    QWidget* hint_;
    QPushButton* reset_;
};

}  // namespace quillora
