#include "menubar/views/RoundedFill.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace quillora {

RoundedFill::RoundedFill(MenuColor tint, double opacity, std::optional<double> radius, QWidget* parent)
    : QWidget(parent), tint_(tint), opacity_(opacity), radius_(radius)
{
}

void RoundedFill::setTint(MenuColor tint, double opacity)
{
    tint_ = tint;
    opacity_ = opacity;
    update();
}

void RoundedFill::setBorder(double opacity, double width)
{
    border_ = Border{opacity, width};
    update();
}

void RoundedFill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = border_ ? border_->width / 2 : 0;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double radius = radius_.value_or(frame.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    painter.fillPath(shape, MenuColors::color(tint_, palette(), opacity_));
    if (border_) {
        painter.setPen(QPen(MenuColors::color(tint_, palette(), border_->opacity), border_->width));
        painter.drawPath(shape);
    }
}

}  // namespace quillora
