#pragma once

#include "foundation/Geometry.h"
#include "foundation/Polymorphic.h"
#include "platform/ProcessIdentifier.h"
#include "platform/RGBABitmap.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {

struct WindowListEntry;

// One window that screen capture can record.
struct ShareableWindow {
    std::uint32_t windowID = 0;
    // Top-left global points (origin at the top left of the primary display, y growing
    // downwards).
    foundation::Rect frame{};
    bool isOnScreen = false;
    // Whether it is the key window of the frontmost application.
    bool isActive = false;
    // 0 for normal application windows; panels, menus and overlays lie on other layers.
    std::int64_t layer = 0;
    // None when the window has no known owning application.
    std::optional<ProcessIdentifier> owningProcessIdentifier;
    std::optional<std::string> title;

    bool operator==(const ShareableWindow&) const = default;
};

// The window list's entry as screen capture lists it: an entry owned by no process (number 0)
// has no owning application.
ShareableWindow shareableWindow(const WindowListEntry& entry);

// What can be captured at one moment: the on-screen windows, front to back, without desktop
// elements.
struct ShareableContent {
    std::vector<ShareableWindow> windows;

    bool operator==(const ShareableContent&) const = default;
};

// Why a screen-capture request failed, in the system's words.
struct ScreenCaptureError {
    std::string localizedDescription;

    bool operator==(const ScreenCaptureError&) const = default;
};

// A completion gets a value, or an error, or neither (the system answered nothing).
using ShareableContentCompletion =
    std::function<void(std::optional<ShareableContent> content, std::optional<ScreenCaptureError> error)>;
using CaptureImageCompletion =
    std::function<void(std::optional<RGBABitmap> image, std::optional<ScreenCaptureError> error)>;

// Records windows of other applications.
//
// There is no process-wide instance: the program's composition root creates the
// implementation and hands it to the services that capture windows and ask for the access.
//
// Contract: called on the main thread. Each completion is called exactly once, on any thread,
// possibly after the call returned; a caller that must touch main-thread state hops back first.
class ScreenCapture : public foundation::Polymorphic {
public:
    // Whether the user allowed this program to record the screen; never prompts.
    virtual bool hasScreenCaptureAccess() = 0;
    // Asks the system for the access (which may show its own prompt once) and answers whether
    // the program has it after the request.
    virtual bool requestScreenCaptureAccess() = 0;

    // The current on-screen windows, without desktop elements.
    virtual void shareableContent(ShareableContentCompletion completion) = 0;
    // One image of `window` alone (never the cursor, nothing in front of it): the part
    // `sourceRect`, in points relative to the window's top-left corner, scaled to
    // `outputWidth` × `outputHeight` pixels.
    virtual void captureImage(const ShareableWindow& window, const foundation::Rect& sourceRect,
                              std::int64_t outputWidth, std::int64_t outputHeight,
                              CaptureImageCompletion completion) = 0;
};

}  // namespace quillora::platform
