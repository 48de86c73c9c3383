#include "menubar/views/SwitchToggle.h"

#include <QPainter>

#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"

namespace quillora {

namespace {

// The small control size.
constexpr int kWidth = 26;
constexpr int kHeight = 15;

}  // namespace

SwitchToggle::SwitchToggle(QWidget* parent) : QCheckBox(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize SwitchToggle::sizeHint() const { return {kWidth, kHeight}; }

bool SwitchToggle::hitButton(const QPoint& position) const { return rect().contains(position); }

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(QPointF(0, 0), QSizeF(sizeHint())).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPalette& colors = palette();
    QColor fill = isChecked() ? MenuColors::color(MenuColor::accent, colors)
                              : MenuColors::color(MenuColor::secondaryLabel, colors, 0.45);
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.5F);
    }
    painter.fillPath(MenuPainters::roundedRect(track, track.height() / 2), fill);
    const double knob = track.height() - 3;
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    if (hasFocus()) {
        MenuPainters::strokeRim(painter, MenuPainters::roundedRect(track, track.height() / 2),
                                MenuColors::color(MenuColor::accent, colors, 0.6), 1.5);
    }
}

}  // namespace quillora
