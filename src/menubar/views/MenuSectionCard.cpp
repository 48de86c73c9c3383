#include "menubar/views/MenuSectionCard.h"

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "menubar/MenuSurfaceStyle.h"
#include "menubar/views/MenuPainters.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/DesktopAppearance.h"

namespace quillora {

namespace {

// The shadow's room in whole pixels; its values do not depend on the colour scheme.
QMargins shadowRoom()
{
    const QMarginsF room = MenuPainters::shadowMargins(MenuSurfaceStyle::cardShadow(ColorScheme::light));
    return {static_cast<int>(std::ceil(room.left())), static_cast<int>(std::ceil(room.top())),
            static_cast<int>(std::ceil(room.right())), static_cast<int>(std::ceil(room.bottom()))};
}

}  // namespace

MenuSectionCard::MenuSectionCard(QWidget* content, QWidget* parent) : QWidget(parent), content_(content)
{
    auto* layout = new QVBoxLayout(this);
    const auto padding = static_cast<int>(MenuSurfaceStyle::cardPadding);
    layout->setContentsMargins(shadowRoom() + QMargins(padding, padding, padding, padding));
    layout->setSpacing(0);
    if (content_ != nullptr) {
        // The content spans the card, so that its trailing controls reach the card's edge.
        layout->addWidget(content_, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QRectF MenuSectionCard::outlineRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom())); }

void MenuSectionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = colorScheme(palette());
    const QRectF card = outlineRect();
    const double radius = MenuSurfaceStyle::cardCornerRadius;
    const QPainterPath outline = MenuPainters::roundedRect(card, radius);
    MenuPainters::paintSoftShadow(painter, card, radius, MenuSurfaceStyle::cardShadow(scheme));
    MenuPainters::paintMaterial(painter, outline, palette(),
                                platform::DesktopAppearance::shared().reduceTransparency());
    painter.fillPath(outline, MenuPainters::diagonalGradient(card, MenuSurfaceStyle::cardSheen(scheme), palette()));
    MenuPainters::strokeRim(painter, outline,
                            MenuPainters::diagonalGradient(card, MenuSurfaceStyle::cardRim(scheme), palette()),
                            MenuSurfaceStyle::cardRimWidth);
}

}  // namespace quillora
