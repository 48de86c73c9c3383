#pragma once

#include "menubar/guidance/PermissionOverlayWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillora::testing {

// What one in-memory overlay window was told; kept after the window is gone.
struct RecordedOverlayWindow {
    PermissionHostApp hostApp;
    QuilloraPermissionKind permission{};
    std::function<void()> onDismiss;

    foundation::Rect frame;
    double alpha = 1.0;
    PermissionOverlayForm form = PermissionOverlayForm::accessCard;
    bool visible = false;
    bool closed = false;
    bool destroyed = false;
    // "orderFront", "orderOut" and "close", in order.
    std::vector<std::string> calls;

    // Presses the window's dismiss button.
    void pressDismiss() const
    {
        const std::function<void()> callback = onDismiss;
        if (callback) {
            callback();
        }
    }
};

// A factory of in-memory overlay windows that records every window it made.
class RecordingPermissionOverlayWindows {
public:
    PermissionOverlayWindowFactory factory();
    const std::vector<std::shared_ptr<RecordedOverlayWindow>>& windows() const { return windows_; }
    // The windows made and not destroyed yet.
    std::size_t liveCount() const;

private:
    std::vector<std::shared_ptr<RecordedOverlayWindow>> windows_;
};

}  // namespace quillora::testing
