#include "menubar/views/LineLimitedLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace quillora {

LineLimitedLabel::LineLimitedLabel(const QString& text, int maximumLines, QWidget* parent)
    : QWidget(parent), text_(text), maximumLines_(std::max(1, maximumLines))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(text_);
}

void LineLimitedLabel::setText(const QString& text)
{
    if (text == text_) {
        return;
    }
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void LineLimitedLabel::setTextColor(const QColor& color)
{
    color_ = color;
    colorForPalette_ = nullptr;
    update();
}

void LineLimitedLabel::setTextColor(ColorForPalette color)
{
    colorForPalette_ = std::move(color);
    color_.reset();
    update();
}

QStringList LineLimitedLabel::shownLines(int width) const
{
    QStringList lines;
    const QFontMetricsF metrics(font());
    if (maximumLines_ == 1) {
        lines << metrics.elidedText(text_, Qt::ElideRight, width);
        return lines;
    }
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (lines.size() + 1 == maximumLines_) {
            // The last line takes the rest of the text, elided.
            const QString rest = text_.mid(line.textStart()).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int LineLimitedLabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    const auto count = static_cast<double>(std::max<qsizetype>(1, shownLines(width).size()));
    return static_cast<int>(std::ceil(count * metrics.lineSpacing()));
}

QSize LineLimitedLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const int natural = static_cast<int>(std::ceil(metrics.horizontalAdvance(text_)));
    const int width = std::min(natural, 360);
    return {width, heightForWidth(std::max(1, width))};
}

QSize LineLimitedLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(font());
    return {0, static_cast<int>(std::ceil(metrics.lineSpacing()))};
}

void LineLimitedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(colorForPalette_ ? colorForPalette_(palette())
                                    : color_.value_or(palette().color(QPalette::WindowText)));
    const QFontMetricsF metrics(font());
    double y = metrics.ascent();
    for (const QString& line : shownLines(width())) {
        painter.drawText(QPointF(0, y), line);
        y += metrics.lineSpacing();
    }
}

void LineLimitedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

}  // namespace quillora
