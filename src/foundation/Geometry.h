#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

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
    Point center() const { return {midX(), midY()}; }

    // The point lies inside, or on the minimum edges: a point on the border between two
    // adjacent rectangles belongs to exactly one of them.
    bool contains(Point point) const
    {
        return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
    }
    // The common area; none when it has no area (rectangles that only touch do not intersect).
    std::optional<Rect> intersection(const Rect& other) const
    {
        const double left = std::max(minX(), other.minX());
        const double right = std::min(maxX(), other.maxX());
        const double bottom = std::max(minY(), other.minY());
        const double top = std::min(maxY(), other.maxY());
        if (!(left < right && bottom < top)) {
            return std::nullopt;
        }
        return Rect{left, bottom, right - left, top - bottom};
    }
    bool intersects(const Rect& other) const { return intersection(other).has_value(); }
    // The smallest rectangle that holds both.
    Rect united(const Rect& other) const
    {
        const double left = std::min(minX(), other.minX());
        const double bottom = std::min(minY(), other.minY());
        return {left, bottom, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - bottom};
    }
    // Moved in by dx on the left and right and by dy at the bottom and top (out for negative
    // amounts).
    Rect insetBy(double dx, double dy) const
    {
        return {minX() + dx, minY() + dy, maxX() - minX() - 2 * dx, maxY() - minY() - 2 * dy};
    }

    // The smallest rectangle of whole points that holds this one.
    Rect integral() const
    {
        const double left = std::floor(minX());
        const double bottom = std::floor(minY());
        return {left, bottom, std::ceil(maxX()) - left, std::ceil(maxY()) - bottom};
    }

    // Compared as rectangles: the same area of the screen, however the sides are signed.
    bool operator==(const Rect& other) const
    {
        return minX() == other.minX() && maxX() == other.maxX() && minY() == other.minY() && maxY() == other.maxY();
    }
};

}  // namespace quillora::foundation
