#pragma once

namespace quillora {

// Captures screenshots of the frontmost window: the crops the ghost-text placement
// calibrator measures. A value without state; it captures nothing yet, and nothing asks it
// to, because no placement calibration runs so far.
struct WindowScreenshotService {
    bool operator==(const WindowScreenshotService&) const = default;
};

}  // namespace quillora
