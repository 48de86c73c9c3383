#pragma once

#include "context/CalibrationCrop.h"
#include "context/WindowScreenshotError.h"
#include "core/FocusedInputContext.h"
#include "core/FocusedInputSnapshot.h"
#include "foundation/Geometry.h"
#include "foundation/Polymorphic.h"
#include "foundation/Task.h"
#include "platform/RGBABitmap.h"
#include "platform/Screens.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

// The part of the frontmost window above the focused field, and that window's title.
struct FrontmostWindowRegion {
    platform::RGBABitmap image{};
    std::optional<std::string> windowTitle{};

    bool operator==(const FrontmostWindowRegion&) const = default;
};

// Captures the frontmost window, or a region of it, without the program's own overlay panels
// and without the cursor. It also owns the flip between the two global screen spaces that its
// captures and focus tracking share.
class WindowScreenshotService : public foundation::Polymorphic {
public:
    // The region around the field's caret, for the ghost-text placement calibration: line
    // height max(caret height, 16); the field frame's width (240 without a frame) clamped to
    // 160 ... 420 and centred on the caret's horizontal middle; from the caret's vertical
    // middle less two line heights, four line heights tall; intersected with the frontmost
    // window, which the image holds at the display's scale (pixels = scale × points, rounded
    // up, at least 1). Reads the context's processIdentifier, caretRect and inputFrameRect.
    // Awaited on the main thread. Throws WindowScreenshotError: screenRecordingPermissionMissing
    // without screen capture access, noVisibleWindowForProcess (the field's process) when the
    // frontmost application is another process, captureFailed with "Calibration crop was
    // empty." when no region of more than 8 × 8 points remains, captureFailed with another
    // message when the capture itself fails.
    virtual foundation::Task<CalibrationCrop> captureCalibrationCrop(FocusedInputContext context) = 0;

    // The region of the frontmost window that ends at the top edge of the snapshot's field (or
    // caret) and reaches up to 600 points above it: 100 points wider than the field on each
    // side, or `referenceDimension` + 200 points wide and centred on the caret without a field
    // frame; kept inside the window. Reads the snapshot's processIdentifier, caretRect and
    // inputFrameRect. Awaited on the main thread. Throws WindowScreenshotError as
    // captureCalibrationCrop does (without the empty-crop case).
    virtual foundation::Task<FrontmostWindowRegion> captureFrontmostWindowRegion(FocusedInputSnapshot snapshot,
                                                                                 int64_t referenceDimension) = 0;

    // The rectangle mirrored vertically over the union of all screens' frames (read afresh on
    // every call), which turns a rectangle of the bottom-left space into the top-left space and
    // back; unchanged when there are no screens.
    static foundation::Rect flipRectToTopLeftScreenSpace(platform::Screens& screens, const foundation::Rect& rect);
    // The same over a list of screens already read.
    static foundation::Rect flipRectToTopLeftScreenSpace(const std::vector<platform::Screen>& screens,
                                                         const foundation::Rect& rect);
};

}  // namespace quillora
