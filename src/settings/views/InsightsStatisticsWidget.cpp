#include "settings/views/InsightsStatisticsWidget.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "menubar/views/MenuColors.h"
#include "menubar/views/PaletteFollower.h"
#include "menubar/views/RoundedFill.h"
#include "platform/linux/QtText.h"
#include "settings/SettingsView.h"
#include "settings/views/ApplicationIconView.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SettingsSymbolIcon.h"

namespace quillora {
namespace {

constexpr int cardPadding = 14;
constexpr int chartMinimumHeight = 180;

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

qreal chartTime(foundation::WallTime time) { return static_cast<qreal>(time.timeIntervalSince1970() * 1000.0); }

QVBoxLayout* paddedColumn(QWidget* card, int spacing)
{
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    layout->setSpacing(spacing);
    return layout;
}

// The share bar of a breakdown row: a capsule track with the share filled from the leading edge.
class ShareBar final : public QWidget {
public:
    ShareBar(int64_t percent, QWidget* parent) : QWidget(parent), percent_(percent) { setFixedHeight(8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track = rect();
        painter.setBrush(MenuColors::color(MenuColor::secondaryLabel, palette(), 0.15));
        painter.drawRoundedRect(track, 4, 4);
        const double width = track.width() * static_cast<double>(std::clamp<int64_t>(percent_, 0, 100)) / 100.0;
        if (width > 0) {
            painter.setBrush(MenuColors::color(MenuColor::accent, palette(), 0.85));
            painter.drawRoundedRect(QRectF(track.left(), track.top(), width, track.height()), 4, 4);
        }
    }

private:
    int64_t percent_;
};

}  // namespace

InsightsCardFrame::InsightsCardFrame(QWidget* parent) : QWidget(parent) {}

void InsightsCardFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    QPainterPath path;
    path.addRoundedRect(frame, 14, 14);
    painter.fillPath(path, MenuColors::color(MenuColor::windowBackground, palette(), MenuColors::materialOpacity));
    QColor rim = Qt::white;
    rim.setAlphaF(isDark(palette()) ? 0.14 : 0.35);
    painter.setPen(QPen(rim, 0.7));
    painter.drawPath(path);
}

InsightsStatisticsWidget::InsightsStatisticsWidget(SettingsView& view, QWidget* parent) : QWidget(parent), view_(view)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* title = new SettingsLabel(platform::qtText(StatisticsTab::insightsTitle));
    title->setFont(SettingsTextStyles::sized(20, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    QStringList ranges;
    for (const auto range : allCases<InsightsTimeRange>) {
        ranges << platform::qtText(insightsTimeRangeLabel(range));
    }
    range_ = new SettingsSegmentedPicker(platform::qtText(StatisticsTab::rangePickerLabel), ranges, this);
    range_->setMaximumWidth(280);
    range_->setOnChoose([this](int index) {
        selection_.range = allCases<InsightsTimeRange>.at(static_cast<std::size_t>(index));
        refresh();
    });
    header->addWidget(range_);
    layout->addLayout(header);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    const std::array symbols{"pencil.and.outline", "keyboard", "clock"};
    for (std::size_t index = 0; index < symbols.size(); ++index) {
        auto* card = new InsightsCardFrame(this);
        auto* column = paddedColumn(card, 8);
        auto* icon = new QLabel(card);
        setPaletteSymbolPixmap(*icon, symbols[index], MenuColor::label, 14);
        column->addWidget(icon);
        cardValues_[index] = new SettingsLabel({}, SettingsTextStyle::body, MenuColor::label, card);
        cardValues_[index]->setFont(SettingsTextStyles::sized(24, QFont::Bold));
        column->addWidget(cardValues_[index]);
        cardCaptions_[index] = new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::secondaryLabel, card);
        column->addWidget(cardCaptions_[index]);
        cards->addWidget(card, 1);
    }
    layout->addLayout(cards);

    auto* activity = new InsightsCardFrame(this);
    auto* activityColumn = paddedColumn(activity, 10);
    auto* activityHeader = new QHBoxLayout;
    activityHeader->addWidget(
        new SettingsLabel(platform::qtText(StatisticsTab::activityTitle), SettingsTextStyle::headline));
    activityHeader->addStretch(1);
    metric_ = new QComboBox(activity);
    metric_->setAccessibleName(platform::qtText(StatisticsTab::metricPickerLabel));
    for (const auto metric : allCases<InsightsActivityMetric>) {
        metric_->addItem(platform::qtText(insightsActivityMetricLabel(metric)));
    }
    metric_->setMaximumWidth(180);
    QObject::connect(metric_, &QComboBox::activated, this, [this](int index) {
        selection_.metric = allCases<InsightsActivityMetric>.at(static_cast<std::size_t>(index));
        refresh();
    });
    activityHeader->addWidget(metric_);
    activityColumn->addLayout(activityHeader);
    // The empty chart area: a faint rounded panel with its text centred.
    noActivityPanel_ = new RoundedFill(MenuColor::secondaryLabel, 0.08, 10, activity);
    noActivityPanel_->setMinimumHeight(chartMinimumHeight);
    auto* panelLayout = new QVBoxLayout(noActivityPanel_);
    noActivity_ = makeSettingsCaption(platform::qtText(StatisticsTab::noActivityText), noActivityPanel_);
    noActivity_->setAlignment(Qt::AlignCenter);
    panelLayout->addWidget(noActivity_, 0, Qt::AlignCenter);
    activityColumn->addWidget(noActivityPanel_);
    chartView_ = new QChartView(new QChart, activity);
    chartView_->setMinimumHeight(chartMinimumHeight);
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setStyleSheet(QStringLiteral("background: transparent"));
    chartView_->chart()->setBackgroundVisible(false);
    chartView_->chart()->legend()->hide();
    chartView_->chart()->setMargins(QMargins(0, 8, 0, 0));
    QObject::connect(chartView_->chart(), &QChart::plotAreaChanged, this, [this] { placeAverageAnnotation(); });
    activityColumn->addWidget(chartView_);
    layout->addWidget(activity);

    auto* byApp = new InsightsCardFrame(this);
    auto* byAppColumn = paddedColumn(byApp, 10);
    byAppColumn->addWidget(new SettingsLabel(platform::qtText(StatisticsTab::byAppTitle), SettingsTextStyle::headline));
    noApps_ = makeSettingsCaption(platform::qtText(StatisticsTab::noAppsText), byApp);
    byAppColumn->addWidget(noApps_);
    appList_ = new QWidget(byApp);
    appListLayout_ = new QVBoxLayout(appList_);
    appListLayout_->setContentsMargins(0, 0, 0, 0);
    appListLayout_->setSpacing(10);
    byAppColumn->addWidget(appList_);
    layout->addWidget(byApp);

    refresh();
}

QChart* InsightsStatisticsWidget::chart() const { return chartView_->chart(); }

void InsightsStatisticsWidget::refresh()
{
    range_->setCurrentIndex(static_cast<int>(selection_.range));
    if (metric_->currentIndex() != static_cast<int>(selection_.metric)) {
        metric_->setCurrentIndex(static_cast<int>(selection_.metric));
    }
    InsightsPresentation presentation = insightsPresentation(view_, selection_);
    if (hasShown_ && presentation == shown_) {
        return;
    }
    const bool chartChanged = !hasShown_ || presentation.bars != shown_.bars ||
                              presentation.averageRule != shown_.averageRule ||
                              presentation.valueAxisLabel != shown_.valueAxisLabel;
    const bool appsChanged = !hasShown_ || presentation.appRows != shown_.appRows;
    shown_ = std::move(presentation);
    hasShown_ = true;
    for (std::size_t index = 0; index < cardValues_.size(); ++index) {
        cardValues_[index]->setTextIfChanged(QString::fromStdString(shown_.cards[index].value));
        cardCaptions_[index]->setTextIfChanged(QString::fromStdString(shown_.cards[index].caption));
    }
    fitCardValues();
    if (chartChanged) {
        rebuildChart();
    }
    if (appsChanged) {
        rebuildApps();
    }
}

void InsightsStatisticsWidget::rebuildChart()
{
    noActivityPanel_->setVisible(shown_.bars.empty());
    chartView_->setVisible(!shown_.bars.empty());
    QChart* chart = chartView_->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    for (QGraphicsItem* item : chart->childItems()) {
        if (item->data(0).toString() == QLatin1String("avg")) {
            delete item;
        }
    }
    if (shown_.bars.empty()) {
        return;
    }
    auto* dates = new QDateTimeAxis;
    dates->setTitleText(platform::qtText(StatisticsTab::dateAxisLabel));
    dates->setTitleVisible(false);
    dates->setFormat(QStringLiteral("MMM d"));
    auto* values = new QValueAxis;
    values->setTitleText(QString::fromStdString(shown_.valueAxisLabel));
    values->setTitleVisible(false);
    values->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(dates, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);

    const QColor accent = MenuColors::color(MenuColor::accent, palette());
    double highest = 0;
    for (const auto& bar : shown_.bars) {
        auto* upper = new QLineSeries;
        auto* lower = new QLineSeries;
        const qreal start = chartTime(bar.dayStart);
        const qreal end = chartTime(bar.dayEnd);
        upper->append(start, static_cast<qreal>(bar.value));
        upper->append(end, static_cast<qreal>(bar.value));
        lower->append(start, 0);
        lower->append(end, 0);
        auto* area = new QAreaSeries(upper, lower);
        // The area does not own its lines; the chart deletes the area.
        upper->setParent(area);
        lower->setParent(area);
        area->setName(QString::fromStdString(shown_.valueAxisLabel));
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, 1));
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, accent);
        QColor faded = accent;
        faded.setAlphaF(0.45);
        gradient.setColorAt(1, faded);
        area->setBrush(gradient);
        area->setPen(Qt::NoPen);
        chart->addSeries(area);
        area->attachAxis(dates);
        area->attachAxis(values);
        highest = std::max(highest, static_cast<double>(bar.value));
    }
    const qreal first = chartTime(shown_.bars.front().dayStart);
    const qreal last = chartTime(shown_.bars.back().dayEnd);
    dates->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(first)),
                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(last)));
    values->setRange(0, std::max(highest, shown_.averageRule.value_or(0)) * 1.1 + (highest == 0 ? 1 : 0));
    values->applyNiceNumbers();

    if (shown_.averageRule) {
        auto* rule = new QLineSeries;
        rule->setName(platform::qtText(StatisticsTab::averageLabel));
        rule->append(first, *shown_.averageRule);
        rule->append(last, *shown_.averageRule);
        QPen pen(MenuColors::color(MenuColor::secondaryLabel, palette(), 0.8));
        pen.setWidthF(1);
        pen.setDashPattern({4, 4});
        rule->setPen(pen);
        chart->addSeries(rule);
        rule->attachAxis(dates);
        rule->attachAxis(values);
        auto* annotation = new QGraphicsSimpleTextItem(platform::qtText(StatisticsTab::averageAnnotation), chart);
        annotation->setData(0, QStringLiteral("avg"));
        annotation->setFont(SettingsTextStyles::font(SettingsTextStyle::caption2));
        annotation->setBrush(MenuColors::color(MenuColor::secondaryLabel, palette()));
    }
    placeAverageAnnotation();
}

void InsightsStatisticsWidget::placeAverageAnnotation()
{
    QChart* chart = chartView_->chart();
    if (!shown_.averageRule || shown_.bars.empty()) {
        return;
    }
    for (QGraphicsItem* item : chart->childItems()) {
        if (item->data(0).toString() != QLatin1String("avg")) {
            continue;
        }
        const QPointF end = chart->mapToPosition(QPointF(chartTime(shown_.bars.back().dayEnd), *shown_.averageRule));
        const QRectF box = item->boundingRect();
        item->setPos(end.x() - box.width(), end.y() - box.height() - 1);
    }
}

void InsightsStatisticsWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeAverageAnnotation();
    fitCardValues();
}

void InsightsStatisticsWidget::fitCardValues()
{
    // A figure stays on one line, shrinking down to 70 % of its size in a narrow card.
    constexpr int fullSize = 24;
    for (SettingsLabel* value : cardValues_) {
        const int available = value->parentWidget()->width() - 2 * cardPadding;
        int size = fullSize;
        QFont font = SettingsTextStyles::sized(size, QFont::Bold);
        while (size > fullSize * 7 / 10 && QFontMetrics(font).horizontalAdvance(value->text()) > available) {
            font = SettingsTextStyles::sized(--size, QFont::Bold);
        }
        if (value->font() != font) {
            value->setFont(font);
        }
    }
}

void InsightsStatisticsWidget::rebuildApps()
{
    noApps_->setVisible(shown_.appRows.empty());
    appList_->setVisible(!shown_.appRows.empty());
    while (QLayoutItem* item = appListLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& row : shown_.appRows) {
        auto* entry = new QWidget(appList_);
        entry->setObjectName(QString::fromStdString(row.id));
        auto* column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->addWidget(
            new ApplicationIconView(view_.applicationRegistry(), row.id, ApplicationIconView::Kind::picker, 22, entry));
        auto* name = new SettingsLabel(QString::fromStdString(row.displayName), SettingsTextStyle::subheadline);
        QFont nameFont = name->font();
        nameFont.setWeight(QFont::Medium);
        name->setFont(nameFont);
        line->addWidget(name);
        line->addStretch(1);
        auto* figures = new QVBoxLayout;
        figures->setSpacing(2);
        auto* value = new SettingsLabel(QString::fromStdString(row.value), SettingsTextStyle::subheadline);
        QFont valueFont = value->font();
        valueFont.setWeight(QFont::DemiBold);
        value->setFont(valueFont);
        value->setAlignment(Qt::AlignRight);
        value->setObjectName(QStringLiteral("value"));
        auto* percent = new SettingsLabel(QString::fromStdString(row.percentText), SettingsTextStyle::caption2,
                                          MenuColor::secondaryLabel);
        percent->setAlignment(Qt::AlignRight);
        percent->setObjectName(QStringLiteral("percent"));
        figures->addWidget(value);
        figures->addWidget(percent);
        line->addLayout(figures);
        column->addLayout(line);
        column->addWidget(new ShareBar(row.percent, entry));
        appListLayout_->addWidget(entry);
    }
}

}  // namespace quillora
