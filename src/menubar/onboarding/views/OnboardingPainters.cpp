#include "menubar/onboarding/views/OnboardingPainters.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "menubar/views/MenuPainters.h"
#include "menubar/views/MenuSymbols.h"
#include "overlay/views/QtClickThroughPanels.h"
#include "platform/DesktopAppearance.h"

namespace quillora {

void OnboardingPainters::paintCard(QPainter& painter, const QRectF& rect, const OnboardingCardLook& look,
                                   const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = OnboardingStyle::cardCornerRadius;
    const QPainterPath outline = MenuPainters::roundedRect(rect, radius);
    MenuPainters::paintSoftShadow(painter, rect, radius, look.shadow);
    // Linux has no backdrop blur: both materials are the kit's material layer, the thin one
    // lighter.
    if (look.ultraThinMaterial) {
        painter.setOpacity(0.7);
    }
    MenuPainters::paintMaterial(painter, outline, palette, platform::DesktopAppearance::shared().reduceTransparency());
    painter.setOpacity(1);
    painter.fillPath(outline, MenuPainters::diagonalGradient(rect, look.sheen, palette));
    if (look.accentBar.opacity > 0) {
        const QRectF bar(rect.left(), rect.top() + OnboardingStyle::accentBarInset, OnboardingStyle::accentBarWidth,
                         rect.height() - 2 * OnboardingStyle::accentBarInset);
        painter.fillPath(MenuPainters::roundedRect(bar, OnboardingStyle::accentBarRadius),
                         MenuColors::color(look.accentBar.color, palette, look.accentBar.opacity));
    }
    MenuPainters::strokeRim(painter, outline, MenuPainters::diagonalGradient(rect, look.outline, palette),
                            look.outlineWidth);
    painter.restore();
}

QMargins OnboardingPainters::cardShadowRoom()
{
    const QMarginsF room = MenuPainters::shadowMargins({0.1, 6, 0, 2});
    return {static_cast<int>(std::ceil(room.left())), static_cast<int>(std::ceil(room.top())),
            static_cast<int>(std::ceil(room.right())), static_cast<int>(std::ceil(room.bottom()))};
}

void OnboardingPainters::paintBackdrop(QPainter& painter, const QRectF& area, const QPalette& palette)
{
    const bool reduceTransparency = platform::DesktopAppearance::shared().reduceTransparency();
    const OnboardingBackdrop backdrop = OnboardingStyle::backdrop(colorScheme(palette), reduceTransparency);
    QPainterPath whole;
    whole.addRect(area);
    MenuPainters::paintMaterial(painter, whole, palette, reduceTransparency);
    painter.fillRect(area, MenuColors::color(backdrop.tint.color, palette, backdrop.tint.opacity));
    painter.fillRect(area, MenuColors::color(backdrop.base.color, palette, backdrop.base.opacity));
    painter.fillRect(area, MenuPainters::diagonalGradient(area, backdrop.wash, palette));
}

BackdropVeil::BackdropVeil(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    hide();
}

void BackdropVeil::setOpacity(double opacity)
{
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    setVisible(opacity_ > 0);
    if (opacity_ > 0) {
        setGeometry(parentWidget()->rect());
        raise();
        update();
    }
}

bool BackdropVeil::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return false;
}

void BackdropVeil::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(opacity_);
    // The backdrop is the window's: painted in the window's coordinates, it lines up with what
    // lies around the veil.
    const QWidget* owner = window();
    painter.translate(-mapTo(owner, QPoint(0, 0)));
    OnboardingPainters::paintBackdrop(painter, QRectF(owner->rect()), palette());
}

OnboardingText::OnboardingText(const QString& text, double size, QFont::Weight weight, MenuColor color, bool wrap,
                               QWidget* parent)
    : QLabel(text, parent), color_(color)
{
    setTextFormat(Qt::PlainText);
    setFont(MenuPainters::font(font(), size, weight));
    setWordWrap(wrap);
    // Extra height a layout hands out goes below the text, never between it and what is above.
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // A wrapped text is as high as its lines at the width it gets, no more: spare height goes to
    // the stretch of its column, never into a gap under the text. (A new size policy must keep
    // the height-for-width that word wrap asked for, or the layouts give the text the height of
    // a narrower guess.)
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    applyColor();
}

void OnboardingText::setColor(MenuColor color, double opacity)
{
    color_ = color;
    opacity_ = opacity;
    applyColor();
}

void OnboardingText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !applying_) {
        applyColor();
    }
}

void OnboardingText::applyColor()
{
    applying_ = true;
    QPalette own = palette();
    own.setColor(QPalette::WindowText, MenuColors::color(color_, own, opacity_));
    setPalette(own);
    applying_ = false;
}

OnboardingSymbol::OnboardingSymbol(std::string_view symbol, double pointSize, MenuColor color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), pointSize_(pointSize), color_(color)
{
    setFixedSize(sizeHint());
    setAccessibleName(QString::fromUtf8(symbol_.data(), static_cast<qsizetype>(symbol_.size())));
}

void OnboardingSymbol::setSymbol(std::string_view symbol)
{
    symbol_ = symbol;
    setAccessibleName(QString::fromUtf8(symbol_.data(), static_cast<qsizetype>(symbol_.size())));
    update();
}

void OnboardingSymbol::setColor(MenuColor color, double opacity)
{
    color_ = color;
    opacity_ = opacity;
    update();
}

QSize OnboardingSymbol::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(pointSize_ * 1.2));
    return {side, side};
}

void OnboardingSymbol::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    MenuSymbols::paint(painter, QRectF(rect()), symbol_, pointSize_, MenuColors::color(color_, palette(), opacity_));
}

SymbolTile::SymbolTile(OnboardingSymbol* symbol, double side, double radius, MenuColor tint, double opacity,
                       QWidget* parent)
    : RoundedFill(tint, opacity, radius, parent), symbol_(symbol)
{
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(symbol, 0, Qt::AlignCenter);
}

}  // namespace quillora
