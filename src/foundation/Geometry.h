#pragma once

#include <algorithm>

namespace quillora::foundation {

// A point in the global screen coordinates (see Rect).
struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

// A width and a height in points.
struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

// A screen rectangle in points, in the global coordinates the whole program uses: origin at
// the bottom-left of the primary screen, y growing upwards (so maxY is the top edge). A
// negative width or height spans to the left or downwards from the origin.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return std::min(x, x + width); }
    double maxX() const { return std::max(x, x + width); }
    double midX() const { return x + width / 2; }
    double minY() const { return std::min(y, y + height); }
    double maxY() const { return std::max(y, y + height); }
    double midY() const { return y + height / 2; }
    // No area: a width or a height of zero.
    bool isEmpty() const { return width == 0 || height == 0; }

    // Compared as rectangles: the same area of the screen, however the sides are signed.
    bool operator==(const Rect& other) const
    {
        return minX() == other.minX() && maxX() == other.maxX() && minY() == other.minY() && maxY() == other.maxY();
    }
};

}  // namespace quillora::foundation
