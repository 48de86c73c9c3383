#pragma once

#include "foundation/Geometry.h"

namespace quillora::platform {

// A rectangle in X pixels: origin at the X root window's top-left corner, y growing downwards.
struct XPixelRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const XPixelRect&) const = default;
};

// The conversion between X pixels and the system's points. A point is an X pixel divided by
// the scale factor (one for all screens), and global points start at the primary monitor's
// top-left corner (top-left space, y growing downwards) or bottom-left corner (y-up space,
// the system's own), not at the root window's origin.
class LinuxScreenSpace {
public:
    LinuxScreenSpace(XPixelRect primaryMonitor, double scaleFactor)
        : primary_(primaryMonitor), scaleFactor_(scaleFactor)
    {
    }

    double scaleFactor() const { return scaleFactor_; }
    const XPixelRect& primaryMonitor() const { return primary_; }

    foundation::Rect topLeftPoints(const XPixelRect& pixels) const
    {
        return {(pixels.x - primary_.x) / scaleFactor_, (pixels.y - primary_.y) / scaleFactor_,
                pixels.width / scaleFactor_, pixels.height / scaleFactor_};
    }
    foundation::Rect yUpPoints(const XPixelRect& pixels) const
    {
        return {(pixels.x - primary_.x) / scaleFactor_,
                (primary_.y + primary_.height - pixels.y - pixels.height) / scaleFactor_, pixels.width / scaleFactor_,
                pixels.height / scaleFactor_};
    }
    foundation::Point yUpPoint(double x, double y) const
    {
        return {(x - primary_.x) / scaleFactor_, (primary_.y + primary_.height - y) / scaleFactor_};
    }

    XPixelRect pixelsFromTopLeftPoints(const foundation::Rect& points) const
    {
        return {points.minX() * scaleFactor_ + primary_.x, points.minY() * scaleFactor_ + primary_.y,
                (points.maxX() - points.minX()) * scaleFactor_, (points.maxY() - points.minY()) * scaleFactor_};
    }
    XPixelRect pixelsFromYUpPoints(const foundation::Rect& points) const
    {
        const double width = (points.maxX() - points.minX()) * scaleFactor_;
        const double height = (points.maxY() - points.minY()) * scaleFactor_;
        return {points.minX() * scaleFactor_ + primary_.x, primary_.y + primary_.height - points.maxY() * scaleFactor_,
                width, height};
    }
    // The X pixel of a y-up point.
    foundation::Point pixelFromYUpPoint(foundation::Point point) const
    {
        return {point.x * scaleFactor_ + primary_.x, primary_.y + primary_.height - point.y * scaleFactor_};
    }

private:
    XPixelRect primary_;
    double scaleFactor_;
};

}  // namespace quillora::platform
