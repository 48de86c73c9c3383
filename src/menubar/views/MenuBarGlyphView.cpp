#include "menubar/views/MenuBarGlyphView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "menubar/views/MenuPainters.h"

namespace quillora {

namespace {

constexpr double kSpacing = 1;
constexpr double kLetterSize = 13.5;

QFont letterFont(const QFont& base) { return MenuPainters::font(base, kLetterSize, QFont::Bold); }

// The glyph's parts in its natural size, at the origin.
struct GlyphLayout {
    QRectF letter;
    QRectF bar;
    QSizeF size;
};

GlyphLayout layoutGlyph(const QFont& base)
{
    const QFontMetricsF metrics(letterFont(base));
    const double letterWidth = metrics.horizontalAdvance(QString::fromLatin1(MenuBarGlyphView::letter));
    const double height = std::max(metrics.height(), MenuBarGlyphView::barHeight);
    GlyphLayout layout;
    layout.letter = QRectF(0, (height - metrics.height()) / 2, letterWidth, metrics.height());
    layout.bar = QRectF(letterWidth + kSpacing, (height - MenuBarGlyphView::barHeight) / 2, MenuBarGlyphView::barWidth,
                        MenuBarGlyphView::barHeight);
    layout.size = QSizeF(layout.bar.right(), height);
    return layout;
}

}  // namespace

MenuBarGlyphView::MenuBarGlyphView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Quillora"));
}

QSize MenuBarGlyphView::sizeHint() const
{
    const QSizeF size = layoutGlyph(font()).size;
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QRectF MenuBarGlyphView::letterRect() const { return layoutGlyph(font()).letter; }

QRectF MenuBarGlyphView::barRect() const { return layoutGlyph(font()).bar; }

void MenuBarGlyphView::paintGlyph(QPainter& painter, const QRectF& rect, const QFont& base, const QColor& color)
{
    const GlyphLayout layout = layoutGlyph(base);
    const double scale = std::min(rect.width() / layout.size.width(), rect.height() / layout.size.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(rect.center().x() - layout.size.width() * scale / 2,
                      rect.center().y() - layout.size.height() * scale / 2);
    painter.scale(scale, scale);
    painter.setFont(letterFont(base));
    painter.setPen(color);
    painter.drawText(layout.letter, Qt::AlignCenter, QString::fromLatin1(letter));
    painter.fillPath(MenuPainters::roundedRect(layout.bar, 0.75), color);
    painter.restore();
}

void MenuBarGlyphView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // At its natural size, so that the bar keeps its exact width.
    paintGlyph(painter, QRectF(QPointF(0, 0), layoutGlyph(font()).size), font(), palette().color(QPalette::WindowText));
}

}  // namespace quillora
