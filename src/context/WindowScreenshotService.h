#pragma once

#include "context/CalibrationCrop.h"
#include "context/WindowScreenshotError.h"
#include "core/FocusedInputContext.h"
#include "foundation/Geometry.h"
#include "foundation/Task.h"
#include "platform/Screens.h"

namespace quillora {

// Captures the frontmost window, or a region of it, without the program's own overlay panels
// and without the cursor. It also owns the flip between the two global screen spaces that its
// captures and focus tracking share.
class WindowScreenshotService {
public:
    WindowScreenshotService() = default;
    virtual ~WindowScreenshotService() = default;
    WindowScreenshotService(const WindowScreenshotService&) = delete;
    WindowScreenshotService& operator=(const WindowScreenshotService&) = delete;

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

    // The rectangle mirrored vertically over the union of all screens' frames (read afresh on
    // every call), which turns a rectangle of the bottom-left space into the top-left space and
    // back; unchanged when there are no screens.
    static foundation::Rect flipRectToTopLeftScreenSpace(platform::Screens& screens, const foundation::Rect& rect);
};

}  // namespace quillora
