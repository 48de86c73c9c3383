#include "settings/views/SettingsSymbolIcon.h"

#include <QPalette>
#include <QPixmap>

#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuSymbols.h"

namespace quillora {

QIcon settingsSymbolIcon(std::string_view symbol, const QPalette& palette, bool secondary, double pointSize)
{
    const QColor tint = MenuColors::color(secondary ? MenuColor::secondaryLabel : MenuColor::label, palette);
    QIcon icon;
    for (const double ratio : {1.0, 2.0}) {
        icon.addPixmap(QPixmap::fromImage(MenuSymbols::image(symbol, pointSize, tint, ratio)));
    }
    return icon;
}

}  // namespace quillora
