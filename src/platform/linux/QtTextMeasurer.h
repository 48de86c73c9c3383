#pragma once

#include <QFont>

#include "platform/TextMeasurer.h"

namespace quillora::platform {

// Text measurement with Qt's fonts (QFontMetricsF): the system font is Qt's general system
// font, the monospaced design its fixed-pitch system font (the rounded design has no family
// of its own on Linux and keeps the general font), a named font an installed family, each at
// the font's weight. Sizes are logical pixels, whatever the screen's dots per inch. The bounding
// rectangle height comes from the font's own bounding box (its "head" table), else from
// its ascent and descent. Drawing paints with QPainter into a QImage over the bitmap's own
// bytes (premultiplied RGBA), antialiased, with the font sized so that one point is one pixel
// of the image, and the baseline at the font's ascent below the origin.
//
// Qt needs a QGuiApplication for fonts: the program's main creates it (a test, its Qt
// fixture; the offscreen platform works without a display). Measuring without one throws
// std::logic_error saying so.
// The Qt font that QtTextMeasurer measures `font` with, so that painters draw in exactly the
// measured font; needs a QGuiApplication like the measurer.
QFont qtFont(const Font& font);

class QtTextMeasurer final : public TextMeasurer {
protected:
    std::optional<Font> findFont(std::string_view name, double pointSize) override;
    FontMetrics measureMetrics(const Font& font) override;
    double measureWidth(std::string_view text, const Font& font) override;
    void drawText(std::string_view text, const Font& font, const Color& color, foundation::Point origin,
                  RGBABitmap& bitmap) override;
};

}  // namespace quillora::platform
