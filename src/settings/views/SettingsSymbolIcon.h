#pragma once

#include <QIcon>
#include <string_view>

class QPalette;

namespace quillora {

// A symbol as a button icon, tinted in the palette's secondary or label colour, at 1x and 2x.
QIcon settingsSymbolIcon(std::string_view symbol, const QPalette& palette, bool secondary = false,
                         double pointSize = 14);

}  // namespace quillora
