#include "settings/views/HelpIcon.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "menubar/views/MenuColors.h"
#include "menubar/views/MenuPainters.h"
#include "settings/views/SettingsTextStyles.h"

namespace quillora {

namespace {

// The popup's card: the window colour with a thin outline.
class HelpPopup final : public QWidget {
public:
    HelpPopup() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(QPen(MenuColors::color(MenuColor::separator, palette()), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

}  // namespace

HelpIcon::HelpIcon(const QString& helpText, QWidget* parent) : QWidget(parent), helpText_(helpText)
{
    setAccessibleName(QStringLiteral("Help"));
    setAccessibleDescription(helpText_);
    setAttribute(Qt::WA_Hover);
}

HelpIcon::~HelpIcon() { delete popup_.data(); }

bool HelpIcon::isPresented() const { return popup_ && popup_->isVisible(); }

QSize HelpIcon::sizeHint() const { return {16, 16}; }

void HelpIcon::paintEvent(QPaintEvent*)
{
    // Drawn rather than taken from the icon theme, whose question icon (Adwaita's is a diamond
    // with a question mark) reads as the replacement character: a ring around the font's own
    // question mark, which every font has.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor tint = MenuColors::color(MenuColor::secondaryLabel, palette());
    const QRectF box(QRectF(rect()).center() - QPointF(symbolSize / 2, symbolSize / 2), QSizeF(symbolSize, symbolSize));
    painter.setPen(QPen(tint, 1.1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(box.adjusted(0.55, 0.55, -0.55, -0.55));
    painter.setFont(MenuPainters::font(font(), symbolSize * 0.72, QFont::Bold));
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
}

void HelpIcon::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    present();
}

void HelpIcon::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (popup_) {
        popup_->hide();
    }
}

void HelpIcon::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (popup_) {
        popup_->hide();
    }
}

void HelpIcon::present()
{
    if (!popup_) {
        popup_ = new HelpPopup();
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(padding, padding, padding, padding);
        label_ = new QLabel(helpText_, popup_);
        label_->setFont(SettingsTextStyles::font(SettingsTextStyle::caption));
        label_->setWordWrap(true);
        label_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        layout->addWidget(label_);
    }
    popup_->setPalette(palette());
    // The text's own width up to 300 points, and the height that width needs.
    const QFontMetrics metrics(label_->font());
    const int textWidth = std::min(maximumTextWidth, metrics.horizontalAdvance(helpText_) + 1);
    label_->setFixedWidth(textWidth);
    const int textHeight = label_->heightForWidth(textWidth);
    label_->setFixedHeight(std::max(textHeight, metrics.height()));
    popup_->adjustSize();

    // Beside the symbol: on its trailing side when the popup fits there on the screen.
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    const QRect available = screen() != nullptr ? screen()->availableGeometry() : QRect();
    const int gap = 6;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int trailingX = rightToLeft ? anchor.left() - gap - popup_->width() : anchor.right() + 1 + gap;
    const int leadingX = rightToLeft ? anchor.right() + 1 + gap : anchor.left() - gap - popup_->width();
    const bool trailingFits = available.isEmpty() ||
                              (trailingX >= available.left() && trailingX + popup_->width() <= available.right() + 1);
    const int y = anchor.center().y() - popup_->height() / 2;
    popup_->move(trailingFits ? trailingX : leadingX, y);
    popup_->show();
}

}  // namespace quillora
