#pragma once

#include <QColor>
#include <QPainter>
#include <QString>

#include <string>

#include "overlay/PanelDrawing.h"
#include "platform/Color.h"

class QPalette;

namespace quillora {

QColor qtColor(const platform::Color& color);
QString qtString(const std::string& text);

// The appearance a palette stands for: dark when its window colour is dark, and its highlight
// colour as the accent.
PanelAppearance panelAppearance(const QPalette& palette);

// Paints `drawing` from the painter's origin, back to front, antialiased: rounded rectangles
// with circular corners, gradients from the top-left to the bottom-right corner, and shadows as
// rings that fade out over their radius.
void paintPanelDrawing(QPainter& painter, const PanelDrawing& drawing);

}  // namespace quillora
