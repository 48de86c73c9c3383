#include "menubar/guidance/views/PermissionDragSourceViewWidget.h"

#include <QDrag>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include "menubar/guidance/views/GuidancePainters.h"
#include "menubar/views/MenuAssetImages.h"
#include "menubar/views/MenuPainters.h"
#include "menubar/views/MenuSymbols.h"
#include "overlay/views/QtClickThroughPanels.h"

namespace quillora {

using Card = PermissionDragSourceView;

// The visible card; the drag's picture is taken of it.
class PermissionDragSourceViewWidget::Row final : public QWidget {
public:
    Row(const PermissionDragSourceView& view, QWidget* parent) : QWidget(parent), view_(view)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = this->palette();
        const Card::Appearance look = Card::appearance(colorScheme(palette));
        const Card::StatePresentation state = view_.presentation();
        const QRectF bounds = rect();

        paintGuidanceRow(painter, bounds, look, palette);

        // Icon in its rounded frame.
        const QRectF chrome(Card::iconChromeInset, (bounds.height() - Card::iconChromeSize) / 2, Card::iconChromeSize,
                            Card::iconChromeSize);
        const QPainterPath chromePath = MenuPainters::roundedRect(chrome, Card::iconChromeRadius);
        painter.fillPath(chromePath, guidanceColor(look.iconChromeBackground, palette));
        MenuPainters::strokeRim(painter, chromePath, guidanceColor(look.iconChromeBorder, palette),
                                Card::iconChromeBorderWidth);
        const QImage icon = menuAssetImage(view_.hostApp().icon.assetName);
        if (!icon.isNull()) {
            QSizeF iconSize = QSizeF(icon.size()).scaled(Card::iconSize, Card::iconSize, Qt::KeepAspectRatio);
            const QRectF iconRect(chrome.center().x() - iconSize.width() / 2,
                                  chrome.center().y() - iconSize.height() / 2, iconSize.width(), iconSize.height());
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(iconRect, icon);
            painter.restore();
        }

        // Handle and badge at the trailing end.
        const QRectF handle(bounds.width() - Card::handleTrailing - Card::handleSize,
                            (bounds.height() - Card::handleSize) / 2, Card::handleSize, Card::handleSize);
        MenuSymbols::paint(painter, handle, state.handleSymbol, Card::handlePointSize,
                           guidanceColor({state.handleTint, 1.0}, palette));
        const QRectF badge(handle.left() - Card::badgeToHandle - Card::badgeWidth,
                           (bounds.height() - Card::badgeHeight) / 2, Card::badgeWidth, Card::badgeHeight);
        const QPainterPath badgePath = MenuPainters::roundedRect(badge, Card::badgeRadius);
        painter.fillPath(badgePath, guidanceColor(look.badgeBackground, palette));
        MenuPainters::strokeRim(painter, badgePath, guidanceColor(look.badgeBorder, palette), Card::badgeBorderWidth);
        painter.setFont(MenuPainters::font(font(), Card::badgeFontSize, QFont::DemiBold));
        painter.setPen(guidanceColor({state.badgeColor, 1.0}, palette));
        painter.drawText(badge, Qt::AlignCenter, QString::fromUtf8(state.badge.data(), state.badge.size()));

        // Title and instruction between the icon and the badge.
        const double textLeft = chrome.right() + Card::titleSpacing;
        const double textWidth = std::max(0.0, badge.left() - Card::textToBadge - textLeft);
        const QFont titleFont = MenuPainters::font(font(), Card::titleFontSize, QFont::DemiBold);
        const QFontMetricsF titleMetrics(titleFont);
        painter.setFont(titleFont);
        painter.setPen(guidanceColor({MenuNamedColor::label, Card::titleOpacity}, palette));
        const QRectF titleRect(textLeft, Card::titleTop, textWidth, titleMetrics.height());
        painter.drawText(
            titleRect, Qt::AlignLeft | Qt::AlignVCenter,
            titleMetrics.elidedText(QString::fromStdString(view_.hostApp().displayName), Qt::ElideRight, textWidth));
        const QFont subtitleFont = MenuPainters::font(font(), Card::subtitleFontSize, QFont::Medium);
        const QFontMetricsF subtitleMetrics(subtitleFont);
        painter.setFont(subtitleFont);
        painter.setPen(guidanceColor({MenuNamedColor::secondaryLabel, 1.0}, palette));
        painter.drawText(
            QRectF(textLeft, titleRect.bottom() + Card::subtitleSpacing, textWidth, subtitleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            subtitleMetrics.elidedText(QString::fromUtf8(state.subtitle.data(), state.subtitle.size()), Qt::ElideRight,
                                       textWidth));
    }

    void changeEvent(QEvent* event) override
    {
        // A change between light and dark keeps the state and redraws its colours.
        if (event->type() == QEvent::PaletteChange) {
            update();
        }
        QWidget::changeEvent(event);
    }

private:
    const PermissionDragSourceView& view_;
};

PermissionDragSourceViewWidget::PermissionDragSourceViewWidget(PermissionHostApp hostApp, QWidget* parent)
    : QWidget(parent), view_(std::move(hostApp)), row_(new Row(view_, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(static_cast<int>(Card::rowHeight));
    setAccessibleName(QString::fromStdString(view_.hostApp().displayName));
    setAccessibleDescription(QString::fromUtf8(view_.presentation().subtitle.data(),
                                               static_cast<qsizetype>(view_.presentation().subtitle.size())));
}

PermissionDragSourceViewWidget::~PermissionDragSourceViewWidget() = default;

QWidget* PermissionDragSourceViewWidget::rowView() const { return row_; }

void PermissionDragSourceViewWidget::resizeEvent(QResizeEvent* event)
{
    row_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

QDrag* PermissionDragSourceViewWidget::makeDrag(const QPoint& hotSpot)
{
    auto* data = new QMimeData();
    data->setUrls({QUrl(QString::fromStdString(view_.hostApp().bundleURL))});
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The picture of the row as it looks now, with the badge of the last outcome.
    drag->setPixmap(row_->grab());
    drag->setHotSpot(hotSpot);
    return drag;
}

void PermissionDragSourceViewWidget::dragBegan()
{
    view_.dragBegan();
    row_->hide();
    row_->update();
}

void PermissionDragSourceViewWidget::dragEnded(Qt::DropAction action)
{
    view_.dragEnded(action == Qt::CopyAction);
    row_->show();
    row_->update();
}

void PermissionDragSourceViewWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    QDrag* drag = makeDrag(event->position().toPoint());
    dragBegan();
    // The drag runs its own event loop; the guidance may end and take the card with it meanwhile.
    const QPointer<PermissionDragSourceViewWidget> self(this);
    const Qt::DropAction action = drag->exec(dragAction, dragAction);
    if (self) {
        dragEnded(action);
    }
}

}  // namespace quillora
