#include "menubar/guidance/PermissionOverlayWindowController.h"

#include "foundation/MainExecutor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillora {

namespace {

constexpr double windowWidth = 580;
constexpr double windowHeight = 134;

}  // namespace

PermissionOverlayWindowController::PermissionOverlayWindowController(const PermissionHostApp& hostApp,
                                                                     QuilloraPermissionKind permission,
                                                                     std::function<void()> onDismiss,
                                                                     const PermissionOverlayWindowFactory& makeWindow)
    : window_(makeWindow ? makeWindow(hostApp, permission, std::move(onDismiss)) : nullptr)
{
}

PermissionOverlayWindowController::~PermissionOverlayWindowController() = default;

foundation::Point PermissionOverlayWindowController::targetOrigin(const foundation::Rect& settingsFrame,
                                                                  const foundation::Rect& visibleFrame)
{
    // Centred over the part of the window right of its sidebar, a little to the left, just
    // above the window's bottom edge; at least 8 inside the visible frame, the right and top
    // limits winning when it is too small for both.
    const double sidebar = 170;
    const double preferredX =
        settingsFrame.minX() + sidebar + (std::max(settingsFrame.width - sidebar, windowWidth) - windowWidth) / 2 - 8;
    const double preferredY = settingsFrame.minY() + 14;
    return {std::min(visibleFrame.maxX() - windowWidth - 8, std::max(preferredX, visibleFrame.minX() + 8)),
            std::min(visibleFrame.maxY() - windowHeight - 8, std::max(preferredY, visibleFrame.minY() + 8))};
}

foundation::Point PermissionOverlayWindowController::stepsOrigin(const foundation::Rect& visibleFrame)
{
    // Near the top, where it covers least of the window whose button started it (the
    // onboarding and the reminder stand centred, their buttons at the bottom).
    const double stepsHeight = PermissionOverlayContentView::stepsPanelHeight;
    const double preferredX = visibleFrame.midX() - windowWidth / 2;
    const double preferredY = visibleFrame.maxY() - 48 - stepsHeight;
    return {std::min(visibleFrame.maxX() - windowWidth - 8, std::max(preferredX, visibleFrame.minX() + 8)),
            std::min(visibleFrame.maxY() - stepsHeight - 8, std::max(preferredY, visibleFrame.minY() + 8))};
}

double PermissionOverlayWindowController::launchProgress(double elapsed)
{
    // The step response of a critically damped spring with a response of 0.72 seconds.
    const double omega = 2 * std::numbers::pi / 0.72;
    const double t = std::max(elapsed, 0.0);
    return std::clamp(1 - std::exp(-omega * t) * (1 + omega * t), 0.0, 1.0);
}

foundation::Rect PermissionOverlayWindowController::launchFrame(const foundation::Rect& from,
                                                                const foundation::Rect& to, double progress)
{
    const foundation::Point start = from.center();
    const foundation::Point end = to.center();
    // The path bows upwards, more for longer flights.
    const double lift = std::clamp(0.18 * std::hypot(end.x - start.x, end.y - start.y), 44.0, 140.0);
    const foundation::Point control{(start.x + end.x) / 2, std::max(start.y, end.y) + lift};
    const double p = progress;
    const double q = 1 - p;
    const foundation::Point centre{q * q * start.x + 2 * p * q * control.x + p * p * end.x,
                                   q * q * start.y + 2 * p * q * control.y + p * p * end.y};
    const double width = from.width + (to.width - from.width) * p;
    const double height = from.height + (to.height - from.height) * p;
    return {centre.x - width / 2, centre.y - height / 2, width, height};
}

void PermissionOverlayWindowController::present(const std::optional<foundation::Rect>& sourceFrame,
                                                const foundation::Rect& settingsFrame,
                                                const foundation::Rect& visibleFrame)
{
    presentAt(sourceFrame, PermissionOverlayForm::accessCard, targetOrigin(settingsFrame, visibleFrame));
}

void PermissionOverlayWindowController::presentSteps(const std::optional<foundation::Rect>& sourceFrame,
                                                     const foundation::Rect& visibleFrame)
{
    presentAt(sourceFrame, PermissionOverlayForm::steps, stepsOrigin(visibleFrame));
}

void PermissionOverlayWindowController::presentAt(const std::optional<foundation::Rect>& sourceFrame,
                                                  PermissionOverlayForm form, const foundation::Point& origin)
{
    stopLaunchTimer();
    if (!window_) {
        return;
    }
    setForm(form);
    const foundation::Size size = formSize(form);
    shown_ = true;
    if (sourceFrame && !sourceFrame->isEmpty()) {
        isAnimatingLaunch_ = true;
        launchFromFrame_ = *sourceFrame;
        launchToFrame_ = {origin.x, origin.y, size.width, size.height};
        launchStartTime_ = foundation::MainExecutor::current().uptime();
        window_->setAlphaValue(initialAlpha);
        window_->setFrame(*sourceFrame, false);
        window_->orderFrontRegardless();
        stepLaunchAnimation();
        if (isAnimatingLaunch_) {
            launchDisplayLink_.emplace(1 / framesPerSecond, [this] { stepLaunchAnimation(); });
        }
        return;
    }
    isAnimatingLaunch_ = false;
    launchToFrame_ = {origin.x, origin.y, size.width, size.height};
    window_->setAlphaValue(1.0);
    window_->setFrame(launchToFrame_, false);
    window_->orderFrontRegardless();
}

void PermissionOverlayWindowController::showForm(PermissionOverlayForm form, const foundation::Point& origin)
{
    if (!window_) {
        return;
    }
    setForm(form);
    const foundation::Size size = formSize(form);
    launchToFrame_ = {origin.x, origin.y, size.width, size.height};
    if (isAnimatingLaunch_) {
        return;
    }
    window_->setAlphaValue(1.0);
    window_->setFrame(launchToFrame_, false);
    window_->orderFrontRegardless();
    shown_ = true;
}

void PermissionOverlayWindowController::setForm(PermissionOverlayForm form)
{
    if (form != form_) {
        form_ = form;
        window_->setForm(form);
    }
}

void PermissionOverlayWindowController::stepLaunchAnimation()
{
    if (!window_) {
        stopLaunchTimer();
        return;
    }
    const double elapsed = std::max(foundation::MainExecutor::current().uptime() - launchStartTime_, 0.0);
    if (elapsed >= launchAnimationDuration) {
        isAnimatingLaunch_ = false;
        stopLaunchTimer();
        window_->setAlphaValue(1.0);
        window_->setFrame(launchToFrame_, true);
        return;
    }
    const double progress = launchProgress(elapsed);
    window_->setAlphaValue(initialAlpha + (1 - initialAlpha) * progress);
    window_->setFrame(launchFrame(launchFromFrame_, launchToFrame_, progress), true);
}

void PermissionOverlayWindowController::setLaunchTargetOrigin(const foundation::Point& origin)
{
    launchToFrame_.x = origin.x;
    launchToFrame_.y = origin.y;
}

void PermissionOverlayWindowController::hide()
{
    if (isAnimatingLaunch_ && window_) {
        // The window is shown again later by moving its origin only: it must not keep the size
        // and opacity where the launch stopped.
        const foundation::Size size = formSize(form_);
        window_->setFrame({launchToFrame_.x, launchToFrame_.y, size.width, size.height}, false);
        window_->setAlphaValue(1.0);
    }
    isAnimatingLaunch_ = false;
    stopLaunchTimer();
    shown_ = false;
    if (window_) {
        window_->orderOut();
    }
}

void PermissionOverlayWindowController::close()
{
    stopLaunchTimer();
    isAnimatingLaunch_ = false;
    shown_ = false;
    if (window_) {
        window_->orderOut();
        window_->close();
    }
}

void PermissionOverlayWindowController::stopLaunchTimer() { launchDisplayLink_.reset(); }

}  // namespace quillora
