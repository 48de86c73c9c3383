#pragma once

#include <optional>
#include <span>
#include <vector>

#include "foundation/Geometry.h"

namespace quillora {

// Children placed in lines, left to right, a line broken before a child that would pass the
// width; the spacing lies between the children of a line and between lines. A child first on
// its line stays there even when it is wider than the width. Nothing is cached: each pass
// measures every child again.
struct FlowLayout {
    double spacing = 8;

    struct Arrangement {
        foundation::Size size;
        // Each child's frame from the layout's top-left corner, y growing downwards.
        std::vector<foundation::Rect> frames;
    };

    // The children's ideal sizes in order, within a maximum width.
    Arrangement arrange(std::span<const foundation::Size> children, double maximumWidth) const;
    // The proposed width (0 when unspecified) and the height the children take in it.
    foundation::Size sizeThatFits(std::span<const foundation::Size> children,
                                  std::optional<double> proposedWidth) const;
};

}  // namespace quillora
