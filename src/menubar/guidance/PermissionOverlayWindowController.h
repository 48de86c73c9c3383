#pragma once

#include "app/QuilloraPermissionKind.h"
#include "foundation/Geometry.h"
#include "foundation/RepeatingTimer.h"
#include "menubar/guidance/PermissionHostApp.h"
#include "menubar/guidance/PermissionOverlayContentView.h"
#include "menubar/guidance/PermissionOverlayWindow.h"

#include <functional>
#include <memory>
#include <optional>

namespace quillora {

// The overlay window of one permission guidance: presents it over the lower part of the System
// Settings window, flying out of the control that started the guidance along a springy arc,
// and hides, re-shows (through the guidance controller) and closes it. Where the desktop opens
// no settings window, it presents the window's steps form instead, near the top of the screen
// of that control. One per guidance.
//
// The launch is stepped by a 60 Hz timer of the main executor, with the executor's uptime as
// its clock. Main thread only.
class PermissionOverlayWindowController {
public:
    static constexpr double framesPerSecond = 60;

    PermissionOverlayWindowController(const PermissionHostApp& hostApp, QuilloraPermissionKind permission,
                                      std::function<void()> onDismiss,
                                      const PermissionOverlayWindowFactory& makeWindow);
    ~PermissionOverlayWindowController();
    PermissionOverlayWindowController(const PermissionOverlayWindowController&) = delete;
    PermissionOverlayWindowController& operator=(const PermissionOverlayWindowController&) = delete;

    // Shows the window at its place over `settingsFrame`, flying from `sourceFrame` when that is
    // given and has an area.
    void present(const std::optional<foundation::Rect>& sourceFrame, const foundation::Rect& settingsFrame,
                 const foundation::Rect& visibleFrame);
    // Shows the window in its steps form at its place on a screen's visible frame, flying from
    // `sourceFrame` like present.
    void presentSteps(const std::optional<foundation::Rect>& sourceFrame, const foundation::Rect& visibleFrame);
    // After the first presentation: the window shows `form` at `origin`, in front, or, while the
    // launch runs, the launch heads there.
    void showForm(PermissionOverlayForm form, const foundation::Point& origin);
    // Stops a running launch and orders the window out. A launch stopped this way leaves the
    // window at its full size and opacity, so that moving its origin later shows all of it.
    void hide();
    // Stops a running launch, orders the window out and closes it.
    void close();

    // Where the window goes for a System Settings window frame on a screen's visible frame.
    static foundation::Point targetOrigin(const foundation::Rect& settingsFrame, const foundation::Rect& visibleFrame);
    // Where the steps form goes on a screen's visible frame: centred, 48 below its top edge, at
    // least 8 inside it (the right and top limits winning when it is too small).
    static foundation::Point stepsOrigin(const foundation::Rect& visibleFrame);
    // The window's frame at launch progress `progress` (0 to 1) from `from` to `to`.
    static foundation::Rect launchFrame(const foundation::Rect& from, const foundation::Rect& to, double progress);
    // The progress of the launch `elapsed` seconds after it began.
    static double launchProgress(double elapsed);

    // Runs one frame of the launch.
    void stepLaunchAnimation();

    PermissionOverlayWindow* window() const { return window_.get(); }
    bool isAnimatingLaunch() const { return isAnimatingLaunch_; }
    PermissionOverlayForm form() const { return form_; }
    // Whether it was last ordered to the front rather than out.
    bool isShown() const { return shown_; }
    foundation::Size formSize(PermissionOverlayForm form) const
    {
        return form == PermissionOverlayForm::steps ? stepsWindowSize : windowSize;
    }
    bool hasLaunchTimer() const { return launchDisplayLink_.has_value(); }
    const foundation::Rect& launchToFrame() const { return launchToFrame_; }
    // The guidance controller moves the launch's target when the System Settings window moves.
    void setLaunchTargetOrigin(const foundation::Point& origin);

    const foundation::Size windowSize{580, 134};
    const foundation::Size stepsWindowSize{PermissionOverlayContentView::width,
                                           PermissionOverlayContentView::stepsPanelHeight};
    const double launchAnimationDuration = 0.72;
    const double launchAnimationResponse = 0.72;
    const double launchAnimationDampingFraction = 1.0;
    const double initialAlpha = 0.9;

private:
    void presentAt(const std::optional<foundation::Rect>& sourceFrame, PermissionOverlayForm form,
                   const foundation::Point& origin);
    void setForm(PermissionOverlayForm form);
    void stopLaunchTimer();

    std::optional<foundation::RepeatingTimer> launchDisplayLink_;
    double launchStartTime_ = 0;
    foundation::Rect launchFromFrame_;
    foundation::Rect launchToFrame_;
    bool isAnimatingLaunch_ = false;
    PermissionOverlayForm form_ = PermissionOverlayForm::accessCard;
    bool shown_ = false;
    std::unique_ptr<PermissionOverlayWindow> window_;
};

}  // namespace quillora
