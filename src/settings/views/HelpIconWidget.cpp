#include "settings/views/HelpIconWidget.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuSymbols.h"
#include "settings/views/SettingsForm.h"

namespace quillora {

HelpIconWidget::HelpIconWidget(const QString& helpText, QWidget* parent) : QWidget(parent), helpText_(helpText)
{
    setAccessibleName(QStringLiteral("Help"));
    setAccessibleDescription(helpText);
    setFixedSize(sizeHint());
}

HelpIconWidget::~HelpIconWidget() { delete popover_; }

bool HelpIconWidget::isPresented() const { return popover_ != nullptr && popover_->isVisible(); }

void HelpIconWidget::enterEvent(QEnterEvent* event)
{
    setPresented(true);
    QWidget::enterEvent(event);
}

void HelpIconWidget::leaveEvent(QEvent* event)
{
    setPresented(false);
    QWidget::leaveEvent(event);
}

void HelpIconWidget::hideEvent(QHideEvent* event)
{
    setPresented(false);
    QWidget::hideEvent(event);
}

void HelpIconWidget::setPresented(bool presented)
{
    if (!presented) {
        if (popover_ != nullptr) {
            popover_->hide();
        }
        return;
    }
    if (popover_ == nullptr) {
        popover_ = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        popover_->setPalette(palette());
        popover_->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(popover_);
        layout->setContentsMargins(popoverPadding, popoverPadding, popoverPadding, popoverPadding);
        auto* text = makeSettingsCaption(helpText_, popover_);
        text->setColor(MenuColor::label);
        text->setMaximumWidth(popoverMaximumWidth);
        layout->addWidget(text);
    }
    // Beside the question mark, on its trailing side.
    popover_->adjustSize();
    const QPoint anchor = mapToGlobal(QPoint(width() + 4, (height() - popover_->height()) / 2));
    popover_->move(anchor);
    popover_->show();
}

void HelpIconWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    MenuSymbols::paint(painter, QRectF(rect()), "questionmark.circle", symbolSize,
                       MenuColors::color(MenuColor::secondaryLabel, palette()));
}

}  // namespace quillora
