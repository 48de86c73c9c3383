#pragma once

#include <QBrush>
#include <QFont>
#include <QLinearGradient>
#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>
#include <vector>

#include "menubar/MenuSurfaceStyle.h"

class QPainter;
class QPalette;

namespace quillora {

// The drawing steps the menu-bar and onboarding views share.
struct MenuPainters {
    // The system font (`base`, the widget's) at `size` points of the views, which are logical
    // pixels, in `weight`.
    static QFont font(const QFont& base, double size, QFont::Weight weight = QFont::Normal);

    // A rounded rectangle with circular corners (Qt has no continuous-corner path).
    static QPainterPath roundedRect(const QRectF& rect, double radius);

    // A linear gradient from the top-leading to the bottom-trailing corner of `rect`, its colours
    // at evenly spaced stops in order.
    static QLinearGradient diagonalGradient(const QRectF& rect, const std::vector<QColor>& colors);
    static QLinearGradient diagonalGradient(const QRectF& rect, const MenuGradient& gradient, const QPalette& palette);

    // The outline stroked along its centre: butt caps, miter joins, miter limit 10, no dash.
    static void strokeRim(QPainter& painter, const QPainterPath& outline, const QBrush& brush, double width);

    // A soft shadow of the rounded rectangle, drawn outside and under it.
    static void paintSoftShadow(QPainter& painter, const QRectF& rect, double radius, const MenuShadow& shadow);
    // The room around a shape that its shadow needs, so that it is not cut.
    static QMarginsF shadowMargins(const MenuShadow& shadow);

    // The translucent backdrop of surfaces and cards: the palette's window colour at the
    // material opacity, or opaque with Reduce Transparency.
    static void paintMaterial(QPainter& painter, const QPainterPath& shape, const QPalette& palette,
                              bool reduceTransparency);
};

}  // namespace quillora
