#pragma once

#include "foundation/Geometry.h"

#include <optional>
#include <span>
#include <vector>

namespace quillora {

// One display in the two screen spaces that meet in focus tracking: the program's screen space
// (points, origin at the bottom left of the primary screen, y upward), in which screen frames,
// fields and the overlay live, and the display space (points, origin at the top left of the
// primary display, y downward), in which accessibility rectangles and display bounds are given.
// Some applications report accessibility rectangles in backing-store pixels, the display-space
// bounds times the backing scale factor.
struct DisplayGeometry {
    // The screen's frame and visible frame (less the menu bar and the Dock), screen space.
    foundation::Rect appKitFrame;
    foundation::Rect visibleFrame;
    // The display's bounds, display space.
    foundation::Rect coreGraphicsBounds;
    // Backing-store pixels per point.
    double backingScaleFactor = 1.0;

    bool operator==(const DisplayGeometry&) const = default;
};

// Which rectangle of a display a search tests.
using DisplayFrameSelector = foundation::Rect DisplayGeometry::*;

// The display that holds the rectangle: the first whose selected frame holds its centre,
// else the one it overlaps most (the earlier one on a tie); none when it meets no display.
std::optional<DisplayGeometry> displayForRect(const foundation::Rect& rect, std::span<const DisplayGeometry> displays,
                                              DisplayFrameSelector selector = &DisplayGeometry::coreGraphicsBounds);

// A display-space rectangle in screen space, at the same offset from the top-left corner of
// the display that holds it; none when no display holds it.
std::optional<foundation::Rect> displayRectToScreenRect(const foundation::Rect& rect,
                                                        std::span<const DisplayGeometry> displays);

// The rectangle read as backing-store pixels of each display (with a positive scale factor)
// whose pixel bounds meet it or hold its centre, in screen space, in display order. Which
// reading is plausible is for the caller to judge.
std::vector<foundation::Rect> backingPixelRectCandidates(const foundation::Rect& rect,
                                                         std::span<const DisplayGeometry> displays);

}  // namespace quillora
