#pragma once

#include <cstdint>
#include <string_view>

#include "context/CalibrationCrop.h"
#include "foundation/Geometry.h"
#include "platform/Color.h"
#include "platform/RGBABitmap.h"
#include "platform/TextMeasurer.h"

namespace quillora::testing {

// Where a calibration crop was taken: the crop, the field and the caret in screen points.
struct CalibrationScene {
    foundation::Rect cropRect{100, 180, 200, 64};
    foundation::Rect fieldFrame{110, 190, 300, 40};
    // Shorter than the line of any font the probe tries, so no line is centred on it.
    foundation::Rect caretRect{150, 200, 2, 10};
};

// A bitmap of one colour (premultiplied, each sample rounded).
platform::RGBABitmap filledBitmap(int64_t width, int64_t height, platform::Color color);

// A crop of the scene at `scale` pixels per point over an opaque `background`, with `text`
// drawn in `textColor` and `fontSize` as the field would: from the field's left edge, its line
// starting `offset` points below the caret's top.
CalibrationCrop renderedCrop(platform::TextMeasurer& measurer, std::string_view text, double fontSize, double offset,
                             platform::Color textColor, platform::Color background, const CalibrationScene& scene = {},
                             double scale = 1);

// A white opaque crop with a text-like row (black and white pixels in turn, black first) at
// `leftRow` over the columns [0, leftEnd) and at `rightRow` over [rightStart, width).
platform::RGBABitmap rowPatternBitmap(int64_t width, int64_t height, int64_t leftRow, int64_t leftEnd, int64_t rightRow,
                                      int64_t rightStart);

}  // namespace quillora::testing
