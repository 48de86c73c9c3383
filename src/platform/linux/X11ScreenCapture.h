#pragma once

#include "platform/ScreenCapture.h"
#include "platform/linux/LinuxWindowList.h"
#include "platform/linux/X11ActiveWindowWatch.h"
#include "platform/linux/X11ClientWindows.h"
#include "platform/linux/X11Display.h"

#include <memory>
#include <optional>

namespace quillora::platform {

// Screen capture on X11. A window image comes from the window's own pixels, never from the
// screen, so that nothing in front of it (our own panels among them) shows in it: the active
// window is redirected off-screen with the Composite extension (automatic mode, so that it
// still shows) as it becomes active, the one before it is given back, and it is asked once to
// repaint all of itself; a capture reads its named pixmap. The access is there while the
// display answers; the shareable windows are the window list's on-screen windows.
//
// The display and the executor must outlive it. Main thread only; completions are called
// before the call returns.
class X11ScreenCapture final : public ScreenCapture {
public:
    X11ScreenCapture(X11Display& display, foundation::MainExecutor& executor);
    ~X11ScreenCapture() override;

    bool hasScreenCaptureAccess() override;
    bool requestScreenCaptureAccess() override;
    void shareableContent(ShareableContentCompletion completion) override;
    void captureImage(const ShareableWindow& window, const foundation::Rect& sourceRect, std::int64_t outputWidth,
                      std::int64_t outputHeight, CaptureImageCompletion completion) override;

    // Whether the access was asked for.
    bool accessRequested() const { return accessRequested_; }
    // The window redirected now; 0 for none.
    XWindowId redirectedWindow() const { return redirected_; }

private:
    // Redirects the active window when it changed, giving the one before back.
    void followActiveWindow();
    void redirect(XWindowId window);
    void giveBack();
    // Whether the server records single windows (Composite 0.2), asked until it answers.
    bool compositeAvailable();

    X11Display& display_;
    X11ClientWindows windows_;
    LinuxWindowList windowList_;
    std::optional<bool> composite_;
    bool accessRequested_ = false;
    XWindowId redirected_ = 0;
    std::unique_ptr<X11ActiveWindowWatch> watch_;
};

}  // namespace quillora::platform
