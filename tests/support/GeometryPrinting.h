#pragma once

#include "foundation/Geometry.h"

#include <ostream>

namespace quillora::foundation {

// Readable test failures for rectangles and points.
inline void PrintTo(const Rect& rect, std::ostream* out)
{
    *out << "(" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << ")";
}

inline void PrintTo(const Point& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }

}  // namespace quillora::foundation
