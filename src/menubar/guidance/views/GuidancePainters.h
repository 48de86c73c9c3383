#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <array>

#include "menubar/guidance/GuidanceShade.h"
#include "menubar/guidance/PermissionDragSourceView.h"

class QPainter;
class QPalette;

namespace quillora {

// A guidance shade in the palette's colour scheme, through the named colours of the menu views.
QColor guidanceColor(const GuidanceShade& shade, const QPalette& palette);

// The glass of the guidance cards: the material layer and the diagonal sheen over the rounded
// rectangle `bounds`; answers its outline.
QPainterPath paintGuidanceGlass(QPainter& painter, const QRectF& bounds, double cornerRadius,
                                const std::array<GuidanceShade, 3>& sheen, const QPalette& palette);
// The access card's row, and the steps block that stands in for it: the glass with the row's
// background, its border and the highlight line along its top edge.
void paintGuidanceRow(QPainter& painter, const QRectF& bounds, const PermissionDragSourceView::Appearance& look,
                      const QPalette& palette);
// The border of a rounded rectangle, stroked just inside it.
void strokeGuidanceBorder(QPainter& painter, const QRectF& bounds, double cornerRadius, const QColor& color,
                          double width);

}  // namespace quillora
