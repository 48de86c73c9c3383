#pragma once

#include "context/WindowScreenshotService.h"
#include "platform/ScreenCapture.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quillora {

// One window considered for a capture, as the ranking sees it.
struct WindowScreenshotCandidate {
    std::uint32_t windowID = 0;
    // Top-left global points.
    foundation::Rect frame{};
    bool isOnScreen = false;
    bool isActive = false;
    std::int64_t layer = 0;

    bool operator==(const WindowScreenshotCandidate&) const = default;
};

// The window screenshot service over the system's screen capture: it picks the frontmost
// application's window that holds the field, asks for the region of it that matters at the
// pixel density of the screen showing it, and never captures the cursor. Stateless; the
// platform services it is given must outlive it and its captures.
class ScreenCaptureWindowScreenshotService final : public WindowScreenshotService {
public:
    ScreenCaptureWindowScreenshotService(platform::ScreenCapture& capture, platform::Workspace& workspace,
                                         platform::Screens& screens)
        : services_{&capture, &workspace, &screens}
    {
    }

    foundation::Task<CalibrationCrop> captureCalibrationCrop(FocusedInputContext context) override;
    foundation::Task<FrontmostWindowRegion> captureFrontmostWindowRegion(FocusedInputSnapshot snapshot,
                                                                         int64_t referenceDimension) override;

    // The window to capture for a field (caret and field frame in bottom-left points) among
    // `windows`: of those on screen and at least 200 × 120 points, the ones that hold or touch
    // the field first, then those on layer 0, active, larger, with a smaller number. None when
    // no window qualifies.
    static std::optional<platform::ShareableWindow> bestWindow(const foundation::Rect& caretRect,
                                                               const std::optional<foundation::Rect>& inputFrameRect,
                                                               const std::vector<platform::ShareableWindow>& windows,
                                                               const std::vector<platform::Screen>& screens);
    // The region (top-left points, whole points) above the field inside `windowFrame`.
    static foundation::Rect regionCropRect(const foundation::Rect& caretRect,
                                           const std::optional<foundation::Rect>& inputFrameRect,
                                           const foundation::Rect& windowFrame, int64_t referenceDimension,
                                           const std::vector<platform::Screen>& screens);
    // The pixels per point to capture a top-left rectangle at: those of the first screen that
    // holds its centre, else of the main screen, else 2.
    static double backingScaleFactor(const foundation::Rect& rect, const std::vector<platform::Screen>& screens,
                                     const std::optional<platform::Screen>& mainScreen);

private:
    struct Services {
        platform::ScreenCapture* capture;
        platform::Workspace* workspace;
        platform::Screens* screens;
    };
    struct Field {
        int32_t processIdentifier = 0;
        foundation::Rect caretRect;
        std::optional<foundation::Rect> inputFrameRect;
    };

    static foundation::Task<platform::ShareableWindow> preflight(Services services, Field field);
    static foundation::Task<platform::ShareableContent> currentShareableContent(Services services);
    static foundation::Task<platform::RGBABitmap> capture(Services services, platform::ShareableWindow window,
                                                          foundation::Rect rect);
    static foundation::Task<CalibrationCrop> calibrationCrop(Services services, Field field);
    static foundation::Task<FrontmostWindowRegion> region(Services services, Field field, int64_t referenceDimension);

    Services services_;
};

}  // namespace quillora
