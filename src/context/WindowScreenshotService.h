#pragma once

#include "foundation/Geometry.h"
#include "platform/Screens.h"

namespace quillora {

// Captures screenshots of the frontmost window: the crops the ghost-text placement
// calibrator measures. A value without state; it captures nothing yet, and nothing asks it
// to, because no placement calibration runs so far. It also owns the flip between the two
// global screen spaces that its captures and focus tracking share.
struct WindowScreenshotService {
    bool operator==(const WindowScreenshotService&) const = default;

    // The rectangle mirrored vertically over the union of all screens' frames (read afresh on
    // every call), which turns a rectangle of the bottom-left space into the top-left space and
    // back; unchanged when there are no screens.
    static foundation::Rect flipRectToTopLeftScreenSpace(platform::Screens& screens, const foundation::Rect& rect);
};

}  // namespace quillora
