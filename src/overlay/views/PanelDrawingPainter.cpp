#include "overlay/views/PanelDrawingPainter.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPalette>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <variant>

#include "platform/linux/QtTextMeasurer.h"

namespace quillora {

namespace {

QPainterPath outline(const PanelDrawing::Shape& shape, const QRectF& rect)
{
    QPainterPath path;
    if (shape.kind == PanelDrawing::Shape::Kind::ellipse) {
        path.addEllipse(rect);
    } else {
        const double radius = std::min({shape.cornerRadius, rect.width() / 2, rect.height() / 2});
        path.addRoundedRect(rect, radius, radius);
    }
    return path;
}

QRectF qtRect(const foundation::Rect& rect)
{
    return {rect.minX(), rect.minY(), rect.maxX() - rect.minX(), rect.maxY() - rect.minY()};
}

// A blurred shadow approximated by rings of the outline grown step by step, each adding a
// little of the colour, so the shadow is strongest under the shape and fades over the radius.
void paintShadow(QPainter& painter, const PanelDrawing::Shape& shape, const PanelDrawing::Shadow& shadow)
{
    const QRectF base = qtRect(shape.rect).translated(shadow.offset.x, shadow.offset.y);
    const int steps = std::max(1, static_cast<int>(std::ceil(shadow.radius * 2)));
    QColor color = qtColor(shadow.color);
    color.setAlphaF(color.alphaF() / static_cast<float>(steps));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int step = steps; step >= 1; --step) {
        const double grow = shadow.radius * step / steps;
        PanelDrawing::Shape ring = shape;
        ring.cornerRadius += grow;
        painter.drawPath(outline(ring, base.adjusted(-grow, -grow, grow, grow)));
    }
}

void paintShape(QPainter& painter, const PanelDrawing::Shape& shape)
{
    if (shape.shadow) {
        paintShadow(painter, shape, *shape.shadow);
    }
    const QRectF rect = qtRect(shape.rect);
    const QPainterPath path = outline(shape, rect);
    if (shape.fill) {
        if (shape.gradientEnd) {
            QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
            gradient.setColorAt(0, qtColor(*shape.fill));
            gradient.setColorAt(1, qtColor(*shape.gradientEnd));
            painter.fillPath(path, gradient);
        } else {
            painter.fillPath(path, qtColor(*shape.fill));
        }
    }
    if (shape.stroke) {
        painter.strokePath(path, QPen(qtColor(*shape.stroke), shape.lineWidth));
    }
}

void paintText(QPainter& painter, const PanelDrawing::Text& text)
{
    painter.setFont(platform::qtFont(text.font));
    painter.setPen(qtColor(text.color));
    painter.drawText(QPointF(text.origin.x, text.origin.y), qtString(text.text));
}

}  // namespace

QColor qtColor(const platform::Color& color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QString qtString(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

PanelAppearance panelAppearance(const QPalette& palette)
{
    const QColor accent = palette.color(QPalette::Highlight).toRgb();
    return {
        .colorScheme = palette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light,
        .accentColor = {accent.redF(), accent.greenF(), accent.blueF(), 1},
    };
}

void paintPanelDrawing(QPainter& painter, const PanelDrawing& drawing)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const PanelDrawing::Item& item : drawing.items) {
        if (const auto* shape = std::get_if<PanelDrawing::Shape>(&item)) {
            paintShape(painter, *shape);
        } else {
            paintText(painter, std::get<PanelDrawing::Text>(item));
        }
    }
    painter.restore();
}

}  // namespace quillora
