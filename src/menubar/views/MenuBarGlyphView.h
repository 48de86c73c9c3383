#pragma once

#include <QRectF>
#include <QWidget>

namespace quillora {

// The menu-bar mark: the letter "Q" beside a thin rounded bar, both in the primary colour. It
// looks the same whatever the status.
class MenuBarGlyphView final : public QWidget {
public:
    static constexpr const char* letter = "Q";
    static constexpr double barWidth = 1.5;
    static constexpr double barHeight = 13;

    explicit MenuBarGlyphView(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Where the letter and the bar are drawn in a rectangle of the glyph's size at the origin.
    QRectF letterRect() const;
    QRectF barRect() const;

    // Draws the glyph centred in `rect`, scaled to fit it, in `color`; the tray icon uses it too.
    static void paintGlyph(QPainter& painter, const QRectF& rect, const QFont& base, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillora
