#pragma once

#include "foundation/Geometry.h"
#include "platform/RGBABitmap.h"

namespace quillora {

// A crop of the frontmost window around the caret, for the ghost-text placement calibration.
struct CalibrationCrop {
    // The captured pixels, at the display's scale.
    platform::RGBABitmap image{};
    // The region that was asked for, in screen points (y up); not clipped to the window.
    foundation::Rect cropRect{};

    bool operator==(const CalibrationCrop&) const = default;
};

}  // namespace quillora
