#include "menubar/onboarding/views/OnboardingButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"
#include "menubar/views/MenuSymbols.h"
#include "overlay/views/QtClickThroughPanels.h"

namespace quillora {

namespace {

constexpr double spacing = 7;
constexpr double horizontalPadding = 14;

}  // namespace

OnboardingButton::OnboardingButton(const QString& title, std::optional<std::string> symbol, SymbolPlacement placement,
                                   Style style, ControlSize size, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), placement_(placement), style_(style), size_(size)
{
    setText(title);
    setFont(MenuPainters::font(font(), 13, size == ControlSize::large ? QFont::DemiBold : QFont::Normal));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

double OnboardingButton::height() const { return size_ == ControlSize::large ? 32 : 24; }

double OnboardingButton::symbolSize() const { return size_ == ControlSize::large ? 12 : 11; }

double OnboardingButton::contentWidth() const
{
    const double titleWidth = QFontMetricsF(font()).horizontalAdvance(text());
    return titleWidth + (symbol_ ? spacing + symbolSize() : 0);
}

QSize OnboardingButton::sizeHint() const
{
    return {static_cast<int>(std::ceil(contentWidth() + 2 * horizontalPadding)), static_cast<int>(height())};
}

QSize OnboardingButton::minimumSizeHint() const { return sizeHint(); }

QRectF OnboardingButton::titleRect() const
{
    const QFontMetricsF metrics(font());
    const double left = (width() - contentWidth()) / 2 +
                        (symbol_ && placement_ == SymbolPlacement::leading ? symbolSize() + spacing : 0);
    return {left, (QWidget::height() - metrics.height()) / 2, metrics.horizontalAdvance(text()), metrics.height()};
}

std::optional<QRectF> OnboardingButton::symbolRect() const
{
    if (!symbol_) {
        return std::nullopt;
    }
    const double start = (width() - contentWidth()) / 2;
    const double left = placement_ == SymbolPlacement::leading ? start : titleRect().right() + spacing;
    return QRectF(left, (QWidget::height() - symbolSize()) / 2, symbolSize(), symbolSize());
}

void OnboardingButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bezel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = MenuPainters::roundedRect(bezel, size_ == ControlSize::large ? 8 : 6);
    const QPalette& colors = palette();
    QColor foreground;
    if (style_ == Style::prominent) {
        QColor fill = MenuColors::color(MenuColor::accent, colors);
        if (isDown()) {
            fill = fill.darker(115);
        }
        painter.setOpacity(isEnabled() ? 1.0 : 0.45);
        painter.fillPath(shape, fill);
        foreground = Qt::white;
    } else {
        const bool dark = MenuColors::opacity(colors, 0, 1) > 0;
        painter.fillPath(shape, dark ? QColor(255, 255, 255, isDown() ? 56 : 36)
                                     : QColor(255, 255, 255, isDown() ? 170 : 235));
        MenuPainters::strokeRim(painter, shape, MenuColors::color(MenuColor::separator, colors, 2.0), 0.8);
        painter.setOpacity(isEnabled() ? 1.0 : 0.45);
        foreground = MenuColors::color(MenuColor::label, colors);
    }
    painter.setPen(foreground);
    painter.setFont(font());
    const QRectF title = titleRect();
    painter.drawText(title, Qt::AlignCenter, text());
    if (const std::optional<QRectF> symbolArea = symbolRect()) {
        MenuSymbols::paint(painter, *symbolArea, *symbol_, symbolSize(), foreground);
    }
}

}  // namespace quillora
