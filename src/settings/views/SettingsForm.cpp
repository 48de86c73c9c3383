#include "settings/views/SettingsForm.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "menubar/views/MenuPainters.h"

namespace quillora {

SettingsLabel::SettingsLabel(const QString& text, SettingsTextStyle style, MenuColor color, QWidget* parent)
    : QLabel(text, parent)
{
    setStyle(style);
    setColor(color);
    setAccessibleName(text);
}

void SettingsLabel::setStyle(SettingsTextStyle style) { SettingsTextStyles::apply(*this, style); }

void SettingsLabel::setColor(MenuColor color)
{
    color_ = [color](const QPalette& palette) { return MenuColors::color(color, palette); };
    recolor();
}

void SettingsLabel::setColor(MenuBarStatusColorRole role)
{
    color_ = [role](const QPalette& palette) { return MenuColors::color(role, palette); };
    recolor();
}

void SettingsLabel::setTextIfChanged(const QString& text)
{
    if (this->text() != text) {
        setText(text);
        setAccessibleName(text);
    }
}

QColor SettingsLabel::textColor() const { return palette().color(QPalette::WindowText); }

void SettingsLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        recolor();
    }
}

void SettingsLabel::recolor()
{
    if (recoloring_ || !color_) {
        return;
    }
    recoloring_ = true;
    // The scheme is the inherited palette's, so the colour is worked out from the parent's.
    const QPalette base = parentWidget() != nullptr ? parentWidget()->palette() : palette();
    const QColor color = color_(base);
    if (palette().color(QPalette::WindowText) != color) {
        QPalette own = palette();
        own.setColor(QPalette::WindowText, color);
        own.setColor(QPalette::Text, color);
        setPalette(own);
    }
    recoloring_ = false;
}

SettingsLabel* makeSettingsCaption(const QString& text, QWidget* parent)
{
    auto* caption = new SettingsLabel(text, SettingsTextStyle::caption, MenuColor::secondaryLabel, parent);
    caption->setWordWrap(true);
    return caption;
}

SettingsFormCard::SettingsFormCard(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setMinimumHeight(emptyHeight);
}

void SettingsFormCard::addRow(QWidget* row)
{
    row->setParent(this);
    row->setContentsMargins(rowPadding + 2, rowPadding - 2, rowPadding + 2, rowPadding - 2);
    layout_->addWidget(row);
    rows_.push_back(row);
    row->show();
}

void SettingsFormCard::clearRows()
{
    for (QWidget* row : rows_) {
        layout_->removeWidget(row);
        delete row;
    }
    rows_.clear();
}

void SettingsFormCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = MenuPainters::roundedRect(outline, cornerRadius);
    const double fill = MenuColors::opacity(palette(), 0.78, 0.06);
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, static_cast<float>(fill)));
    painter.setPen(QPen(MenuColors::color(MenuColor::separator, palette()), 1));
    painter.drawPath(shape);
    // Separators between rows, inset from the leading edge like the rows' content.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (std::size_t index = 1; index < rows_.size(); ++index) {
        if (!rows_[index]->isVisible()) {
            continue;
        }
        const double y = rows_[index]->geometry().top() + 0.5;
        const double inset = rowPadding + 2;
        painter.drawLine(QPointF(rightToLeft ? 0 : inset, y), QPointF(width() - (rightToLeft ? inset : 0), y));
    }
}

SettingsFormSection::SettingsFormSection(const QString& header, QWidget* parent)
    : QWidget(parent), header_(new SettingsLabel(header, SettingsTextStyle::headline, MenuColor::secondaryLabel, this)),
      card_(new SettingsFormCard(this)), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    header_->setContentsMargins(4, 0, 4, 0);
    layout_->addWidget(header_);
    layout_->addWidget(card_);
    setAccessibleName(header);
}

SettingsLabel* SettingsFormSection::addFooter(const QString& text)
{
    SettingsLabel* footer = makeSettingsCaption(text, this);
    footer->setContentsMargins(4, 0, 4, 0);
    layout_->addWidget(footer);
    footer->show();
    return footer;
}

SettingsLabeledRow::SettingsLabeledRow(const QString& label, QWidget* value, QWidget* parent)
    : QWidget(parent), label_(new SettingsLabel(label, SettingsTextStyle::body, MenuColor::label, this)), value_(value)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(label_, 0, Qt::AlignLeading | Qt::AlignVCenter);
    layout->addStretch(1);
    if (value_ != nullptr) {
        if (value_->accessibleName().isEmpty()) {
            value_->setAccessibleName(label);
        }
        layout->addWidget(value_, 0, Qt::AlignVCenter);
    }
}

SettingsTwoLineValue::SettingsTwoLineValue(QWidget* parent)
    : QWidget(parent), first_(new SettingsLabel({}, SettingsTextStyle::body, MenuColor::label, this)),
      second_(new SettingsLabel({}, SettingsTextStyle::caption, MenuColor::secondaryLabel, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    first_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    second_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    layout->addWidget(first_, 0, Qt::AlignTrailing);
    layout->addWidget(second_, 0, Qt::AlignTrailing);
}

void SettingsTwoLineValue::setLines(const QString& first, const QString& second)
{
    first_->setTextIfChanged(first);
    second_->setTextIfChanged(second);
    updateGeometry();
}

namespace {

// One option of a segmented picker: a rounded segment, filled with the accent when checked.
class SegmentButton final : public QAbstractButton {
public:
    SegmentButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setFont(SettingsTextStyles::font(SettingsTextStyle::body));
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 24, 24}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = MenuPainters::roundedRect(frame, 6);
        if (isChecked()) {
            painter.fillPath(shape, MenuColors::color(MenuColor::accent, palette()));
        } else {
            painter.fillPath(shape, palette().color(QPalette::Button));
            painter.setPen(QPen(MenuColors::color(MenuColor::separator, palette()), 1));
            painter.drawPath(shape);
        }
        if (hasFocus()) {
            painter.setPen(QPen(MenuColors::color(MenuColor::accent, palette(), 0.6), 2));
            painter.drawPath(shape);
        }
        painter.setPen(
            isChecked() ? palette().color(QPalette::HighlightedText)
                        : palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

SettingsSegmentedPicker::SettingsSegmentedPicker(const QString& title, const QStringList& options, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    setAccessibleName(title);
    group_->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int index = 0; index < options.size(); ++index) {
        auto* button = new SegmentButton(options[index], this);
        button->setAccessibleName(options[index]);
        group_->addButton(button, index);
        layout->addWidget(button);
        // A click on the checked option still reaches the action, which then writes nothing.
        QObject::connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (onChoose_) {
                onChoose_(index);
            }
        });
    }
}

void SettingsSegmentedPicker::setCurrentIndex(int index)
{
    if (QAbstractButton* checked = group_->button(index); checked != nullptr && !checked->isChecked()) {
        checked->setChecked(true);
    }
}

int SettingsSegmentedPicker::currentIndex() const { return group_->checkedId(); }

int SettingsSegmentedPicker::count() const { return static_cast<int>(group_->buttons().size()); }

QAbstractButton* SettingsSegmentedPicker::button(int index) const { return group_->button(index); }

}  // namespace quillora
