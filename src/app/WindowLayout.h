#pragma once

#include "foundation/Geometry.h"

namespace quillora {

// The layout rules of the onboarding window, which follows what its content asks for within
// the screen.
namespace WindowLayout {

// Kept free between a window and the edges of its screen's visible area.
inline constexpr double screenMargin = 24;
// The onboarding content's least size, which gives way on a smaller screen.
inline constexpr foundation::Size minimumWelcomeContentSize{620, 420};
// The area assumed when there is no screen at all.
inline constexpr foundation::Rect screenlessArea{0, 0, 900, 700};

// The content size for a requested size: at least the least size, at most what the screen
// area inset by the margin leaves after the window's chrome (never less than 1).
foundation::Size fittedWindowContentSize(foundation::Size requested, foundation::Rect screenArea,
                                         foundation::Size chrome);
// The frame moved (or, when too large, cut) into the screen area inset by the margin, on whole
// points.
foundation::Rect clampedWindowFrame(foundation::Rect frame, foundation::Rect screenArea);

}  // namespace WindowLayout

}  // namespace quillora
