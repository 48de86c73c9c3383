#pragma once

#include "platform/linux/LinuxScreenSpace.h"

#include <optional>

namespace quillora::platform {

// The geometry rules of AT-SPI text and windows, apart from any connection.
struct AtspiGeometry {
    // The caret of the empty range at an offset, from the character extents at the offset and
    // of the character before it (any of them may be missing or empty). The extents at the
    // offset give their leading edge when they have a height; else the character before gives
    // its trailing edge (Qt answers an empty rectangle at the end of the text, and one on the
    // first line at the end of a multi-line text: extents above the line of the character
    // before are ignored). The result is
    // zero wide, at the caret's x; none when neither has a height.
    static std::optional<XPixelRect> caret(const std::optional<XPixelRect>& atOffset,
                                           const std::optional<XPixelRect>& before, bool rightToLeft);

    // The union of two rectangles (for a range whose extents the toolkit does not give).
    static XPixelRect united(const XPixelRect& a, const XPixelRect& b);

    // A font size in typographic points as our points: size × dpi ÷ 72 ÷ the scale factor.
    static double fontSizeInPoints(double typographicPoints, double dotsPerInch, double scaleFactor);
};

// How one application's reported coordinates map onto X pixels. A Qt application run with
// QT_SCALE_FACTOR reports its extents in its own logical coordinates; comparing its active
// frame with the X geometry of its top-level window finds the factor and any offset.
struct AtspiCoordinateCorrection {
    double scale = 1;
    double offsetX = 0;
    double offsetY = 0;

    // From a frame as the application reports it and the same window's X geometry: the one
    // factor of width and height (within 2 %) when it is not 1, then the remaining difference
    // of position when it is more than one pixel.
    static AtspiCoordinateCorrection measure(const XPixelRect& reported, const XPixelRect& actual);

    bool isIdentity() const { return scale == 1 && offsetX == 0 && offsetY == 0; }
    XPixelRect apply(const XPixelRect& reported) const;
    // An X pixel position as the application's coordinates.
    void reverse(double x, double y, double& reportedX, double& reportedY) const;

    bool operator==(const AtspiCoordinateCorrection&) const = default;
};

}  // namespace quillora::platform
