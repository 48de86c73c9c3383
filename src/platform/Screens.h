#pragma once

#include "foundation/Geometry.h"
#include "foundation/Polymorphic.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quillora::platform {

// One screen: its frame and visible frame (the frame less the menu bar and the Dock) in the
// program's global coordinates (origin at the bottom left of the primary screen, y growing
// upwards), the number of its display and its pixels per point.
struct Screen {
    foundation::Rect frame;
    foundation::Rect visibleFrame;
    // None for a screen the system gives no display number.
    std::optional<std::uint32_t> displayNumber;
    double backingScaleFactor = 1.0;

    bool operator==(const Screen&) const = default;
};

// The screens attached to the machine.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the services that place things on screen.
//
// Contract: main thread only. Every call reads the current arrangement.
class Screens : public foundation::Polymorphic {
public:
    // The screens in the system's order, the primary screen first.
    virtual std::vector<Screen> screens() = 0;
    // The screen that holds the window the user works in; none without screens.
    virtual std::optional<Screen> mainScreen() = 0;
    // The bounds of a display in top-left global points (origin at the top left of the
    // primary display, y growing downwards); none for an unknown display.
    virtual std::optional<foundation::Rect> displayBounds(std::uint32_t displayNumber) = 0;
};

}  // namespace quillora::platform
