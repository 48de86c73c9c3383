#include "settings/views/TagBubbleWidget.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuSymbols.h"
#include "settings/controls/TagsInputView.h"
#include "settings/views/SettingsTextStyles.h"

namespace quillora {

namespace {

constexpr double removeSymbolSize = 12;

}  // namespace

TagBubbleWidget::TagBubbleWidget(const QString& text, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), label_(new QLabel(text, this)), removeButton_(new QToolButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(static_cast<int>(TagBubble::horizontalInset), static_cast<int>(TagBubble::verticalInset),
                               static_cast<int>(TagBubble::horizontalInset),
                               static_cast<int>(TagBubble::verticalInset));
    layout->setSpacing(static_cast<int>(TagBubble::spacing));
    label_->setFont(SettingsTextStyles::sized(13, QFont::Medium));
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    removeButton_->setAutoRaise(true);
    removeButton_->setCursor(Qt::ArrowCursor);
    removeButton_->setAccessibleName("Remove " + text);
    removeButton_->setIconSize(QSize(static_cast<int>(removeSymbolSize), static_cast<int>(removeSymbolSize)));
    removeButton_->setStyleSheet("QToolButton { border: none; padding: 0; background: transparent; }");
    layout->addWidget(removeButton_, 0, Qt::AlignVCenter);
    connect(removeButton_, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
    setAttribute(Qt::WA_Hover);
    updateRemoveIcon();
}

QString TagBubbleWidget::text() const { return label_->text(); }

double TagBubbleWidget::removeControlOpacity() const { return TagBubble::removeControlOpacity(isHovering_); }

void TagBubbleWidget::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QWidget::enterEvent(event);
}

void TagBubbleWidget::leaveEvent(QEvent* event)
{
    setHovering(false);
    QWidget::leaveEvent(event);
}

void TagBubbleWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        updateRemoveIcon();
    }
    QWidget::changeEvent(event);
}

void TagBubbleWidget::setHovering(bool hovering)
{
    if (isHovering_ == hovering) {
        return;
    }
    isHovering_ = hovering;
    updateRemoveIcon();
}

void TagBubbleWidget::updateRemoveIcon()
{
    const QColor tint = MenuColors::color(MenuColor::secondaryLabel, palette(), removeControlOpacity());
    const double ratio = devicePixelRatioF();
    removeButton_->setIcon(QPixmap::fromImage(MenuSymbols::image("xmark.circle.fill", removeSymbolSize, tint, ratio)));
}

void TagBubbleWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, TagBubble::cornerRadius, TagBubble::cornerRadius);
    painter.fillPath(shape, MenuColors::color(MenuColor::tertiaryLabel, palette(), 0.3));
    painter.setPen(QPen(MenuColors::color(MenuColor::secondaryLabel, palette(), 0.2), 1));
    painter.drawPath(shape);
}

}  // namespace quillora
