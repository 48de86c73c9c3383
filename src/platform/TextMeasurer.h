#pragma once

#include "platform/Font.h"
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

// Fonts and the measurement of text drawn in them, as the caret estimates and the ghost
// text layout need it.
//
// Contract: main thread only (debug builds assert it). width() is the advance of the text
// drawn on one line with the font as its only attribute (line breaks are not laid out); it
// grows with the text and is 0 for an empty text. All values are in points.
class TextMeasurer {
public:
    using Install = SharedService<TextMeasurer>::Scope;

    TextMeasurer() = default;
    virtual ~TextMeasurer() = default;
    TextMeasurer(const TextMeasurer&) = delete;
    TextMeasurer& operator=(const TextMeasurer&) = delete;

    // The installed instance; throws ServiceNotInstalled when none is (SharedService.h).
    static TextMeasurer& shared() { return SharedService<TextMeasurer>::get("TextMeasurer"); }

    // The installed font of that family at that size; none when no installed font has the
    // name (there is no fallback to another font).
    std::optional<Font> font(std::string_view name, double pointSize);
    FontMetrics metrics(const Font& font);
    double width(std::string_view text, const Font& font);

protected:
    virtual std::optional<Font> findFont(std::string_view name, double pointSize) = 0;
    virtual FontMetrics measureMetrics(const Font& font) = 0;
    virtual double measureWidth(std::string_view text, const Font& font) = 0;
};

}  // namespace quillora::platform
