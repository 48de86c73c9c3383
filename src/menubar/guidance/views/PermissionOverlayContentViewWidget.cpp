#include "menubar/guidance/views/PermissionOverlayContentViewWidget.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

#include "menubar/guidance/views/GuidancePainters.h"
#include "menubar/guidance/views/PermissionDragSourceViewWidget.h"
#include "menubar/views/LineLimitedLabel.h"
#include "menubar/views/MenuPainters.h"
#include "menubar/views/MenuSymbols.h"
#include "overlay/views/QtClickThroughPanels.h"

namespace quillora {

using Content = PermissionOverlayContentView;

namespace {

// A borderless button that shows only its symbol.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(std::string_view symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol)
    {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        MenuSymbols::paint(painter, rect(), symbol_, Content::dismissSymbolSize,
                           guidanceColor(Content::dismissTint, palette()));
    }

private:
    std::string_view symbol_;
};

QRectF dismissChromeRect()
{
    return {Content::width - Content::dismissChromeInset - Content::dismissChromeSize, Content::dismissChromeInset,
            Content::dismissChromeSize, Content::dismissChromeSize};
}

QRectF iconBadgeRect()
{
    return {Content::iconBadgeLeading, Content::iconBadgeTop, Content::iconBadgeSize, Content::iconBadgeSize};
}

}  // namespace

PermissionOverlayContentViewWidget::PermissionOverlayContentViewWidget(PermissionOverlayContentView view,
                                                                       QWidget* parent)
    : QWidget(parent), view_(std::move(view)),
      title_(new LineLimitedLabel(QString::fromUtf8(Content::title.data(), Content::title.size()), 1, this)),
      instruction_(new LineLimitedLabel(QString::fromStdString(view_.instructionText()), 1, this)),
      dismiss_(new SymbolButton(Content::dismissSymbol, this)),
      card_(new PermissionDragSourceViewWidget(view_.hostApp(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(static_cast<int>(Content::width), static_cast<int>(Content::height));

    title_->setFont(MenuPainters::font(font(), Content::titleFontSize, QFont::DemiBold));
    instruction_->setFont(MenuPainters::font(font(), Content::instructionFontSize));
    const double textLeft = iconBadgeRect().right() + Content::titleSpacing;
    const double textWidth = dismissChromeRect().left() - Content::titleSpacing - textLeft;
    const int titleHeight = title_->heightForWidth(static_cast<int>(textWidth));
    title_->setGeometry(static_cast<int>(textLeft), static_cast<int>(Content::titleTop), static_cast<int>(textWidth),
                        titleHeight);
    instruction_->setGeometry(title_->x(),
                              title_->geometry().bottom() + 1 + static_cast<int>(Content::instructionSpacing),
                              title_->width(), instruction_->heightForWidth(title_->width()));
    card_->setGeometry(static_cast<int>(Content::cardInset),
                       instruction_->geometry().bottom() + 1 + static_cast<int>(Content::cardSpacing),
                       static_cast<int>(Content::width - 2 * Content::cardInset),
                       static_cast<int>(Content::cardHeight));

    const QRectF chrome = dismissChromeRect();
    dismiss_->setGeometry(QRectF(chrome.center().x() - Content::dismissSymbolSize / 2,
                                 chrome.center().y() - Content::dismissSymbolSize / 2, Content::dismissSymbolSize,
                                 Content::dismissSymbolSize)
                              .toRect());
    dismiss_->setAccessibleName(QString::fromUtf8(Content::dismissAccessibilityDescription.data(),
                                                  Content::dismissAccessibilityDescription.size()));
    dismiss_->setToolTip(dismiss_->accessibleName());
    // Ends the whole guidance, which closes this panel: the panel goes later, never inside this
    // click.
    connect(dismiss_, &QAbstractButton::clicked, this, [this] { view_.dismissPressed(); });
    applyAppearance();
}

void PermissionOverlayContentViewWidget::applyAppearance()
{
    title_->setTextColor(guidanceColor(Content::titleColor, palette()));
    instruction_->setTextColor(guidanceColor({MenuNamedColor::secondaryLabel, 1.0}, palette()));
    update();
}

void PermissionOverlayContentViewWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        applyAppearance();
    }
    QWidget::changeEvent(event);
}

void PermissionOverlayContentViewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = this->palette();
    const Content::Appearance look = Content::appearance(colorScheme(palette));
    const QRectF bounds = rect();
    const QPainterPath outline = paintGuidanceGlass(painter, bounds, Content::cornerRadius, look.sheen, palette);
    painter.save();
    painter.setClipPath(outline);
    painter.fillRect(QRectF(0, 0, Content::accentBarWidth, bounds.height()),
                     guidanceColor(Content::accentBar, palette));
    painter.restore();
    strokeGuidanceBorder(painter, bounds, Content::cornerRadius, guidanceColor(look.materialBorder, palette),
                         Content::borderWidth);

    const QPainterPath chrome = MenuPainters::roundedRect(dismissChromeRect(), Content::dismissChromeSize / 2);
    painter.fillPath(chrome, guidanceColor(look.dismissChromeBackground, palette));
    MenuPainters::strokeRim(painter, chrome, guidanceColor(look.dismissChromeBorder, palette),
                            Content::dismissChromeBorderWidth);

    const QRectF badge = iconBadgeRect();
    painter.fillPath(MenuPainters::roundedRect(badge, Content::iconBadgeSize / 2),
                     guidanceColor(Content::iconBadgeBackground, palette));
    const QRectF symbol(badge.center().x() - Content::badgeSymbolSize / 2,
                        badge.center().y() - Content::badgeSymbolSize / 2, Content::badgeSymbolSize,
                        Content::badgeSymbolSize);
    MenuSymbols::paint(painter, symbol, Content::badgeSymbol, Content::badgeSymbolPointSize,
                       guidanceColor({MenuNamedColor::pink, 1.0}, palette));

    // The access card's shadow, under it.
    MenuPainters::paintSoftShadow(painter, QRectF(card_->geometry()), PermissionDragSourceView::cornerRadius,
                                  {PermissionDragSourceView::shadowOpacity, PermissionDragSourceView::shadowRadius, 0,
                                   PermissionDragSourceView::shadowOffsetDown});
}

}  // namespace quillora
