#include "menubar/guidance/views/GuidancePainters.h"

#include <QPainter>
#include <QPalette>

#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"

namespace quillora {

QColor guidanceColor(const GuidanceShade& shade, const QPalette& palette)
{
    return MenuColors::color(shade.color, palette, shade.opacity);
}

QPainterPath paintGuidanceGlass(QPainter& painter, const QRectF& bounds, double cornerRadius,
                                const std::array<GuidanceShade, 3>& sheen, const QPalette& palette)
{
    const QPainterPath outline = MenuPainters::roundedRect(bounds, cornerRadius);
    MenuPainters::paintMaterial(painter, outline, palette, false);
    painter.fillPath(outline, MenuPainters::diagonalGradient(bounds, {guidanceColor(sheen[0], palette),
                                                                      guidanceColor(sheen[1], palette),
                                                                      guidanceColor(sheen[2], palette)}));
    return outline;
}

void paintGuidanceRow(QPainter& painter, const QRectF& bounds, const PermissionDragSourceView::Appearance& look,
                      const QPalette& palette)
{
    using Card = PermissionDragSourceView;
    const QPainterPath outline = paintGuidanceGlass(painter, bounds, Card::cornerRadius, look.sheen, palette);
    painter.fillPath(outline, guidanceColor(look.rowBackground, palette));
    strokeGuidanceBorder(painter, bounds, Card::cornerRadius, guidanceColor(look.rowBorder, palette),
                         Card::borderWidth);
    painter.fillRect(QRectF(1, 1, bounds.width() - 2, 1), guidanceColor(look.topHighlight, palette));
}

void strokeGuidanceBorder(QPainter& painter, const QRectF& bounds, double cornerRadius, const QColor& color,
                          double width)
{
    const double half = width / 2;
    MenuPainters::strokeRim(painter,
                            MenuPainters::roundedRect(bounds.adjusted(half, half, -half, -half), cornerRadius - half),
                            color, width);
}

}  // namespace quillora
