#include "overlay/views/GhostSuggestionPainter.h"

#include <QColor>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "overlay/views/PanelDrawingPainter.h"
#include "platform/linux/QtTextMeasurer.h"

namespace quillora {

namespace {

void paintKeycap(QPainter& painter, const AcceptanceKeycap& keycap, QPointF topLeft, double width,
                 platform::TextMeasurer& measurer)
{
    const foundation::Size size = keycap.idealSize(measurer);
    // The border is stroked inside the keycap's bounds.
    const double inset = AcceptanceKeycap::borderWidth / 2;
    const QRectF border = QRectF(topLeft.x(), topLeft.y(), width, size.height).adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(qtColor(keycap.borderColor), AcceptanceKeycap::borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(border, AcceptanceKeycap::cornerRadius, AcceptanceKeycap::cornerRadius);
    painter.setFont(platform::qtFont(keycap.font));
    painter.setPen(qtColor(keycap.textColor));
    painter.drawText(QPointF(topLeft.x() + keycap.horizontalPadding, topLeft.y() + keycap.baseline(measurer)),
                     qtString(keycap.glyph));
}

void paintLine(QPainter& painter, const SuggestionDisplayView& line, QPointF topLeft, platform::TextMeasurer& measurer)
{
    const SuggestionDisplayView::Arrangement arrangement = line.arrangement(measurer);
    const double baseline = topLeft.y() + arrangement.baseline;
    for (const SuggestionDisplayView::Piece& piece : arrangement.pieces) {
        const double x = topLeft.x() + piece.x;
        switch (piece.kind) {
        case SuggestionDisplayView::Piece::Kind::text:
            painter.setFont(platform::qtFont(line.textFont()));
            painter.setPen(qtColor(line.ghostColor));
            painter.drawText(QPointF(x, baseline), qtString(line.text));
            break;
        case SuggestionDisplayView::Piece::Kind::spacer: break;
        case SuggestionDisplayView::Piece::Kind::keycap: {
            const AcceptanceKeycap keycap = line.acceptanceHint();
            paintKeycap(painter, keycap, QPointF(x, baseline - keycap.baseline(measurer)), piece.width, measurer);
            break;
        }
        }
    }
}

}  // namespace

void paintGhostSuggestion(QPainter& painter, const GhostSuggestionView& view, ColorScheme scheme,
                          platform::TextMeasurer& measurer)
{
    GhostSuggestionView drawn = view;
    drawn.colorScheme = scheme;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setLayoutDirection(view.layout.isRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    for (const GhostSuggestionView::Row& row : drawn.rows(measurer)) {
        paintLine(painter, row.view, QPointF(row.frame.x, row.frame.y), measurer);
    }
    painter.restore();
}

}  // namespace quillora
