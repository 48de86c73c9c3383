#pragma once

#include "foundation/Geometry.h"
#include "foundation/Polymorphic.h"
#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/RGBABitmap.h"
#include "platform/SharedService.h"

#include <optional>
#include <string_view>

namespace quillora::platform {

// The vertical metrics of a font, in points.
struct FontMetrics {
    double ascender = 0;  // from the baseline up to the top of the tallest letters
    double descender = 0;  // from the baseline down, negative
    double leading = 0;  // extra space between lines
    double boundingRectHeight = 0;  // the height of the rectangle that holds every glyph of the font

    bool operator==(const FontMetrics&) const = default;
};

// Fonts, the measurement of text drawn in them and the drawing of one line of text into a
// bitmap, as the caret estimates, the ghost text layout and the placement calibration need
// them.
//
// Contract: main thread only (debug builds assert it). width() is the advance of the text
// drawn on one line with the font as its only attribute (line breaks are not laid out); it
// grows with the text and is 0 for an empty text. All values are in points.
//
// draw() draws the text on one line, in the font and the colour, over what the bitmap holds
// (source over, antialiased where the implementation antialiases). One point of the font is
// one pixel of the bitmap, and the line is laid out with the font's metrics(): `origin` is the
// top-left corner of the line in pixels from the bitmap's top-left corner (y grows
// downwards), and the baseline lies the font's ascender below it. Ink outside the bitmap is
// clipped; an empty text or bitmap draws nothing.
class TextMeasurer : public foundation::Polymorphic {
public:
    using Install = SharedService<TextMeasurer>::Scope;

    // The installed instance; throws ServiceNotInstalled when none is (SharedService.h).
    static TextMeasurer& shared() { return SharedService<TextMeasurer>::get("TextMeasurer"); }

    // The installed font of that family at that size; none when no installed font has the
    // name (there is no fallback to another font).
    std::optional<Font> font(std::string_view name, double pointSize);
    FontMetrics metrics(const Font& font);
    double width(std::string_view text, const Font& font);
    void draw(std::string_view text, const Font& font, const Color& color, foundation::Point origin,
              RGBABitmap& bitmap);

protected:
    virtual std::optional<Font> findFont(std::string_view name, double pointSize) = 0;
    virtual FontMetrics measureMetrics(const Font& font) = 0;
    virtual double measureWidth(std::string_view text, const Font& font) = 0;
    virtual void drawText(std::string_view text, const Font& font, const Color& color, foundation::Point origin,
                          RGBABitmap& bitmap) = 0;
};

}  // namespace quillora::platform
