#pragma once

#include <functional>
#include <string_view>

#include "menubar/views/MenuColors.h"

class QAbstractButton;
class QLabel;
class QWidget;

namespace quillora {

// Runs `apply` now and again after each change of the widget's palette. A theme change reaches a
// widget as a new palette; what is made once from the palette's colours (a tinted symbol set as a
// button's icon, a pixmap) must be made again then, or it keeps the colours of the old theme.
// The follower goes with the widget.
void followPalette(QWidget& widget, std::function<void()> apply);

// The button's icon, or the label's picture: `symbol` at `pointSize` in the named colour of the
// widget's own palette, at 1x and 2x, made again after each palette change. A later call on the
// same widget changes the symbol or its colour.
void setPaletteSymbolIcon(QAbstractButton& button, std::string_view symbol, MenuColor color, double pointSize);
void setPaletteSymbolPixmap(QLabel& label, std::string_view symbol, MenuColor color, double pointSize);
// The button shows no icon any more.
void clearPaletteSymbolIcon(QAbstractButton& button);

}  // namespace quillora
