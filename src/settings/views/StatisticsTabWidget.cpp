#include "settings/views/StatisticsTabWidget.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "menubar/views/MenuColors.h"
#include "menubar/views/PaletteFollower.h"
#include "menubar/views/SwitchToggle.h"
#include "personalization/CompletionStatisticsStore.h"
#include "platform/linux/QtText.h"
#include "settings/SettingsView.h"
#include "settings/views/InsightsStatisticsWidget.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsSymbolIcon.h"

namespace quillora {
namespace {

}  // namespace

StatisticsTabWidget::StatisticsTabWidget(Context context) : SettingsTabContent(std::move(context))
{
    if (const auto& store = view().services().completionStatisticsStore) {
        observe(store->isEnabled().publisher());
        observe(store->snapshot().publisher());
    }
    SettingsFormSection& statistics = section(0);
    QWidget* card = statistics.card();

    tracking_ = new SwitchToggle(card);
    QObject::connect(tracking_, &QCheckBox::toggled, card, [this](bool on) { view().setStatisticsEnabled(on); });
    statistics.addRow(new SettingsLabeledRow(platform::qtText(StatisticsTab::trackLabel), tracking_));

    insightsHolder_ = new QWidget(card);
    insightsLayout_ = new QVBoxLayout(insightsHolder_);
    insightsLayout_->setContentsMargins(0, 0, 0, 0);
    hint_ = new QWidget(insightsHolder_);
    auto* hintLayout = new QHBoxLayout(hint_);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(6);
    auto* hintIcon = new QLabel(hint_);
    setPaletteSymbolPixmap(*hintIcon, StatisticsTab::offHintSymbol, MenuColor::secondaryLabel, 12);
    hintLayout->addWidget(hintIcon, 0, Qt::AlignTop);
    hintLayout->addWidget(makeSettingsCaption(platform::qtText(StatisticsTab::offHint), hint_), 1);
    insightsLayout_->addWidget(hint_);
    statistics.addRow(insightsHolder_);

    reset_ = new QPushButton(platform::qtText(StatisticsTab::resetButton), card);
    reset_->setObjectName(QStringLiteral("destructive"));
    QPalette destructive;
    destructive.setColor(QPalette::ButtonText, MenuColors::color(MenuColor::red, card->palette()));
    reset_->setPalette(destructive);
    QObject::connect(reset_, &QPushButton::clicked, card, [this] { view().resetStatistics(); });
    // The card pads its rows through their layouts.
    auto* resetRow = new QWidget(card);
    auto* resetLayout = new QHBoxLayout(resetRow);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    resetLayout->addWidget(reset_);
    resetLayout->addStretch(1);
    statistics.addRow(resetRow);
}

StatisticsTabWidget::~StatisticsTabWidget() = default;

void StatisticsTabWidget::refresh()
{
    const StatisticsSection section = statisticsSection(view());
    if (tracking_->isChecked() != section.isTrackingOn) {
        const QSignalBlocker blocker(tracking_);
        tracking_->setChecked(section.isTrackingOn);
    }
    if (section.showsInsights && insights_ == nullptr) {
        // Switching tracking on shows new insights, back at their first range and metric.
        insights_ = new InsightsStatisticsWidget(view(), insightsHolder_);
        insightsLayout_->addWidget(insights_);
    } else if (!section.showsInsights && insights_ != nullptr) {
        delete insights_;
        insights_ = nullptr;
    } else if (insights_ != nullptr) {
        insights_->refresh();
    }
    hint_->setVisible(!section.showsInsights);
    reset_->setEnabled(section.isResetEnabled);
}

}  // namespace quillora
