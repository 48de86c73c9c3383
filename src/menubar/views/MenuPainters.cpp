#include "menubar/views/MenuPainters.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "menubar/views/MenuColors.h"

namespace quillora {

QFont MenuPainters::font(const QFont& base, double size, QFont::Weight weight)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    QFont font(base);
    font.setPointSizeF(size * 72.0 / dpi);
    font.setWeight(weight);
    return font;
}

QPainterPath MenuPainters::roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

QLinearGradient MenuPainters::diagonalGradient(const QRectF& rect, const std::vector<QColor>& colors)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    if (colors.size() == 1) {
        gradient.setColorAt(0, colors.front());
        gradient.setColorAt(1, colors.front());
    }
    for (std::size_t index = 0; colors.size() > 1 && index < colors.size(); ++index) {
        gradient.setColorAt(static_cast<double>(index) / static_cast<double>(colors.size() - 1), colors[index]);
    }
    return gradient;
}

QLinearGradient MenuPainters::diagonalGradient(const QRectF& rect, const MenuGradient& gradient,
                                               const QPalette& palette)
{
    std::vector<QColor> colors;
    colors.reserve(gradient.size());
    for (const MenuGradientStop& stop : gradient) {
        colors.push_back(MenuColors::color(stop.color, palette, stop.opacity));
    }
    return diagonalGradient(rect, colors);
}

void MenuPainters::strokeRim(QPainter& painter, const QPainterPath& outline, const QBrush& brush, double width)
{
    QPen pen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

void MenuPainters::paintSoftShadow(QPainter& painter, const QRectF& rect, double radius, const MenuShadow& shadow)
{
    // Nested outlines growing to the blur radius, each adding a little of the shadow's alpha:
    // dense under the shape, fading to nothing at the blur radius.
    const int steps = std::max(1, static_cast<int>(std::ceil(shadow.blurRadius)));
    const QRectF base = rect.translated(shadow.offsetX, shadow.offsetY);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor color(Qt::black);
    color.setAlphaF(static_cast<float>(std::min(1.0, shadow.opacity * 2.0 / steps)));
    painter.setBrush(color);
    for (int step = steps; step >= 1; --step) {
        const double grow = shadow.blurRadius * step / steps - shadow.blurRadius / 2;
        painter.drawPath(roundedRect(base.adjusted(-grow, -grow, grow, grow), radius + std::max(0.0, grow)));
    }
    painter.restore();
}

QMarginsF MenuPainters::shadowMargins(const MenuShadow& shadow)
{
    const double blur = shadow.blurRadius;
    return {std::max(0.0, blur - shadow.offsetX), std::max(0.0, blur - shadow.offsetY),
            std::max(0.0, blur + shadow.offsetX), std::max(0.0, blur + shadow.offsetY)};
}

void MenuPainters::paintMaterial(QPainter& painter, const QPainterPath& shape, const QPalette& palette,
                                 bool reduceTransparency)
{
    QColor fill = MenuColors::color(MenuColor::windowBackground, palette);
    fill.setAlphaF(reduceTransparency ? 1.0F : static_cast<float>(MenuColors::materialOpacity));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, fill);
    painter.restore();
}

}  // namespace quillora
