#pragma once

#include "platform/TextMeasurer.h"

namespace quillora::platform {

// Text measurement with Qt's fonts (QFontMetricsF): the system font is Qt's general system
// font, the monospaced one its fixed-pitch system font, and a named font an installed
// family. Sizes are logical pixels, whatever the screen's dots per inch. The bounding
// rectangle height comes from the font's own bounding box (its "head" table), else from
// its ascent and descent.
//
// Qt needs a QGuiApplication for fonts. The application creates one at start-up; when
// there is none at the first measurement (tests, command-line programs), this creates one
// for the rest of the process, on the offscreen platform when no display is set. It must
// then be the main thread that measures first.
class QtTextMeasurer final : public TextMeasurer {
protected:
    std::optional<Font> findFont(std::string_view name, double pointSize) override;
    FontMetrics measureMetrics(const Font& font) override;
    double measureWidth(std::string_view text, const Font& font) override;
};

}  // namespace quillora::platform
