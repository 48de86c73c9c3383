#include "menubar/guidance/views/GuidancePainters.h"

#include <QPainter>
#include <QPalette>

#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"

namespace quillora {

QColor guidanceColor(const GuidanceShade& shade, const QPalette& palette)
{
    const auto named = [&](MenuColor color) { return MenuColors::color(color, palette, shade.opacity); };
    switch (shade.color) {
    case GuidanceColor::white: return QColor::fromRgbF(1, 1, 1, static_cast<float>(shade.opacity));
    case GuidanceColor::black: return QColor::fromRgbF(0, 0, 0, static_cast<float>(shade.opacity));
    case GuidanceColor::clear: return Qt::transparent;
    case GuidanceColor::pink: return named(MenuColor::pink);
    case GuidanceColor::label: return named(MenuColor::label);
    case GuidanceColor::secondaryLabel: return named(MenuColor::secondaryLabel);
    case GuidanceColor::tertiaryLabel: return named(MenuColor::tertiaryLabel);
    case GuidanceColor::accent: return named(MenuColor::accent);
    case GuidanceColor::green: return named(MenuColor::green);
    case GuidanceColor::orange: return named(MenuColor::orange);
    }
    return Qt::transparent;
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

void strokeGuidanceBorder(QPainter& painter, const QRectF& bounds, double cornerRadius, const QColor& color,
                          double width)
{
    const double half = width / 2;
    MenuPainters::strokeRim(painter,
                            MenuPainters::roundedRect(bounds.adjusted(half, half, -half, -half), cornerRadius - half),
                            color, width);
}

}  // namespace quillora
