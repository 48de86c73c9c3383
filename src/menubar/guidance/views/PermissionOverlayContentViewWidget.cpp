#include "menubar/guidance/views/PermissionOverlayContentViewWidget.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QStringList>
#include <cmath>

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

// The steps in place of the card: the card's glass, and per step a pink number in a round badge
// and one line of text.
class PermissionOverlayContentViewWidget::Steps final : public QWidget {
public:
    Steps(const std::array<std::string, 3>& texts, QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        const double textLeft = Content::stepsLeading + Content::stepNumberSize + Content::stepNumberSpacing;
        QStringList all;
        for (std::size_t index = 0; index < texts.size(); ++index) {
            auto* label = new LineLimitedLabel(QString::fromStdString(texts[index]), 1, this);
            label->setFont(MenuPainters::font(font(), Content::stepFontSize));
            const int height = label->heightForWidth(1);
            const double rowTop = rowRect(index).center().y() - height / 2.0;
            label->setGeometry(static_cast<int>(textLeft), static_cast<int>(std::lround(rowTop)),
                               static_cast<int>(rowRect(index).right() - textLeft), height);
            labels_[index] = label;
            all << label->text();
        }
        setAccessibleDescription(all.join('\n'));
    }

    const std::array<LineLimitedLabel*, 3>& labels() const { return labels_; }

    // The row of step `index`, in the block's coordinates.
    static QRectF rowRect(std::size_t index)
    {
        return {Content::stepsLeading,
                Content::stepsPadding + static_cast<double>(index) * (Content::stepHeight + Content::stepSpacing),
                Content::width - 2 * Content::cardInset - 2 * Content::stepsLeading, Content::stepHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = this->palette();
        paintGuidanceRow(painter, rect(), PermissionDragSourceView::appearance(colorScheme(palette)), palette);

        painter.setFont(MenuPainters::font(font(), Content::stepNumberFontSize, QFont::DemiBold));
        for (std::size_t index = 0; index < 3; ++index) {
            const QRectF row = rowRect(index);
            const QRectF number(row.left(), row.center().y() - Content::stepNumberSize / 2, Content::stepNumberSize,
                                Content::stepNumberSize);
            painter.fillPath(MenuPainters::roundedRect(number, Content::stepNumberSize / 2),
                             guidanceColor(Content::iconBadgeBackground, palette));
            painter.setPen(guidanceColor({MenuNamedColor::pink, 1.0}, palette));
            painter.drawText(number, Qt::AlignCenter, QString::number(index + 1));
        }
    }

    void changeEvent(QEvent* event) override
    {
        // The content recolours the texts; the glass and the numbers follow here.
        if (event->type() == QEvent::PaletteChange) {
            update();
        }
        QWidget::changeEvent(event);
    }

private:
    std::array<LineLimitedLabel*, 3> labels_{};
};

PermissionOverlayContentViewWidget::PermissionOverlayContentViewWidget(PermissionOverlayContentView view,
                                                                       QWidget* parent)
    : QWidget(parent), view_(std::move(view)),
      title_(new LineLimitedLabel(QString::fromUtf8(Content::title.data(), Content::title.size()), 1, this)),
      instruction_(new LineLimitedLabel(QString::fromStdString(view_.instructionText()), 1, this)),
      dismiss_(new SymbolButton(Content::dismissSymbol, this)),
      card_(new PermissionDragSourceViewWidget(view_.hostApp(), this)), steps_(new Steps(view_.steps(), this))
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

    steps_->setGeometry(card_->x(), card_->y(), card_->width(), static_cast<int>(Content::stepsHeight));
    steps_->hide();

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

QWidget* PermissionOverlayContentViewWidget::stepsView() const { return steps_; }

const std::array<LineLimitedLabel*, 3>& PermissionOverlayContentViewWidget::stepLabels() const
{
    return steps_->labels();
}

void PermissionOverlayContentViewWidget::setForm(PermissionOverlayForm form)
{
    if (form == form_) {
        return;
    }
    form_ = form;
    const bool steps = form == PermissionOverlayForm::steps;
    card_->setVisible(!steps);
    steps_->setVisible(steps);
    setFixedSize(static_cast<int>(Content::width), static_cast<int>(Content::panelHeight(form)));
    update();
}

void PermissionOverlayContentViewWidget::applyAppearance()
{
    title_->setTextColor(guidanceColor(Content::titleColor, palette()));
    instruction_->setTextColor(guidanceColor({MenuNamedColor::secondaryLabel, 1.0}, palette()));
    const QColor stepColor = guidanceColor({MenuNamedColor::label, PermissionDragSourceView::titleOpacity}, palette());
    for (LineLimitedLabel* label : steps_->labels()) {
        label->setTextColor(stepColor);
    }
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

    if (form_ == PermissionOverlayForm::steps) {
        return;
    }
    // The access card's shadow, under it.
    MenuPainters::paintSoftShadow(painter, QRectF(card_->geometry()), PermissionDragSourceView::cornerRadius,
                                  {PermissionDragSourceView::shadowOpacity, PermissionDragSourceView::shadowRadius, 0,
                                   PermissionDragSourceView::shadowOffsetDown});
}

}  // namespace quillora
