#include "menubar/guidance/PermissionGuidanceController.h"

#include "foundation/MainExecutor.h"

#include <utility>

namespace quillora {

std::shared_ptr<PermissionGuidanceController> PermissionGuidanceController::create(
    std::shared_ptr<PermissionManager> permissionManager, Services services, std::optional<PermissionHostApp> hostApp)
{
    PermissionHostApp host = hostApp ? std::move(*hostApp)
                                     : PermissionHostApp::fromBundle(platform::ApplicationBundle::main());
    return std::shared_ptr<PermissionGuidanceController>(
        new PermissionGuidanceController(std::move(permissionManager), std::move(services), std::move(host)));
}

PermissionGuidanceController::PermissionGuidanceController(std::shared_ptr<PermissionManager> permissionManager,
                                                           Services services, PermissionHostApp hostApp)
    : permissionManager_(std::move(permissionManager)), services_(std::move(services)),
      locator_(services_.workspace, services_.windowList, services_.screens), hostApp_(std::move(hostApp))
{
}

// The timer and the observer end with their members; the overlay goes without being closed.
PermissionGuidanceController::~PermissionGuidanceController() = default;

bool PermissionGuidanceController::isGranted(QuilloraPermissionKind permission)
{
    permissionManager_->refresh();
    return permissionManager_->isGranted(permission);
}

void PermissionGuidanceController::fireSystemRequest(QuilloraPermissionKind permission)
{
    // The answers are not used: the grant is always read back through the permission manager.
    switch (permission) {
    case QuilloraPermissionKind::accessibility: (void)services_.accessibility.isProcessTrustedPrompting(); break;
    case QuilloraPermissionKind::inputMonitoring: (void)services_.eventTaps.requestListenEventAccess(); break;
    case QuilloraPermissionKind::screenRecording: (void)services_.screenCapture.requestScreenCaptureAccess(); break;
    }
}

void PermissionGuidanceController::request(QuilloraPermissionKind permission,
                                           std::optional<foundation::Rect> sourceFrame)
{
    foundation::assertMainThread();
    if (isGranted(permission)) {
        return;
    }
    fireSystemRequest(permission);
    if (isGranted(permission)) {
        return;
    }
    beginGuidance(permission, sourceFrame);
}

void PermissionGuidanceController::beginGuidance(QuilloraPermissionKind permission,
                                                 std::optional<foundation::Rect> sourceFrame)
{
    dismiss();
    if (isGranted(permission)) {
        return;
    }
    activePermission_ = permission;
    pendingSourceFrameInScreen_ = sourceFrame;
    overlayController_ = std::make_unique<PermissionOverlayWindowController>(
        hostApp_, permission,
        [weakSelf = weak_from_this()] {
            if (const auto self = weakSelf.lock()) {
                self->dismiss();
            }
        },
        services_.makeOverlayWindow);
    // A link that cannot be opened (this desktop's settings have no page for the permission)
    // leaves the steps to say what to do.
    settingsLinkOpened_ = services_.urlOpener.open(privacySettingsURL(permission));
    guidanceStartTime_ = foundation::MainExecutor::current().uptime();
    startTracking();
}

void PermissionGuidanceController::startTracking()
{
    const std::weak_ptr<PermissionGuidanceController> weakSelf = weak_from_this();
    trackingTimer_.reset();
    trackingTimer_.emplace(trackingInterval, [weakSelf] {
        if (const auto self = weakSelf.lock()) {
            self->updateOverlay();
        }
    });
    activationObserver_.reset();
    activationObserver_ = services_.workspace.didActivateApplication().sink([weakSelf](const auto&) {
        if (const auto self = weakSelf.lock()) {
            self->updateOverlay();
        }
    });
    updateOverlay();
}

void PermissionGuidanceController::updateOverlay()
{
    if (!activePermission_) {
        dismiss();
        return;
    }
    if (isGranted(*activePermission_)) {
        dismiss();
        return;
    }
    // A settings window the link did not open shows no list for this permission.
    if (!settingsLinkOpened_) {
        showSteps();
        return;
    }
    if (const std::optional<SystemSettingsWindowSnapshot> snapshot = locator_.frontmostWindowSnapshot()) {
        followSettingsWindow(*snapshot);
        return;
    }
    if (waitsForSettingsWindow()) {
        if (overlayController_) {
            overlayController_->hide();
        }
        return;
    }
    showSteps();
}

void PermissionGuidanceController::followSettingsWindow(const SystemSettingsWindowSnapshot& snapshot)
{
    if (!didPresentCurrentOverlay_) {
        if (overlayController_) {
            overlayController_->present(pendingSourceFrameInScreen_, snapshot.frame, snapshot.visibleFrame);
        }
        didPresentCurrentOverlay_ = true;
        return;
    }
    if (!overlayController_ || overlayController_->window() == nullptr) {
        return;
    }
    // Also from the steps form, when the settings window came late.
    overlayController_->showForm(PermissionOverlayForm::accessCard, PermissionOverlayWindowController::targetOrigin(
                                                                        snapshot.frame, snapshot.visibleFrame));
}

bool PermissionGuidanceController::waitsForSettingsWindow()
{
    return locator_.onScreenWindowSnapshot() ||
           foundation::MainExecutor::current().uptime() - guidanceStartTime_ < settingsWindowWait;
}

void PermissionGuidanceController::showSteps()
{
    if (!didPresentCurrentOverlay_) {
        if (overlayController_) {
            overlayController_->presentSteps(pendingSourceFrameInScreen_, stepsVisibleFrame());
        }
        didPresentCurrentOverlay_ = true;
        return;
    }
    if (!overlayController_ || overlayController_->window() == nullptr) {
        return;
    }
    // Shown once, it stays where it is: it is not raised again at every tick.
    if (overlayController_->form() != PermissionOverlayForm::steps || !overlayController_->isShown()) {
        overlayController_->showForm(PermissionOverlayForm::steps,
                                     PermissionOverlayWindowController::stepsOrigin(stepsVisibleFrame()));
    }
}

foundation::Rect PermissionGuidanceController::stepsVisibleFrame()
{
    std::optional<foundation::Rect> chosen;
    double chosenArea = 0;
    const std::vector<platform::Screen> screens = services_.screens.screens();
    if (pendingSourceFrameInScreen_) {
        for (const platform::Screen& screen : screens) {
            const std::optional<foundation::Rect> shared = screen.frame.intersection(*pendingSourceFrameInScreen_);
            if (shared && shared->width * shared->height > chosenArea) {
                chosen = screen.visibleFrame;
                chosenArea = shared->width * shared->height;
            }
        }
    }
    if (!chosen) {
        if (const std::optional<platform::Screen> main = services_.screens.mainScreen()) {
            chosen = main->visibleFrame;
        }
    }
    return chosen.value_or(foundation::Rect{});
}

void PermissionGuidanceController::dismiss()
{
    trackingTimer_.reset();
    activationObserver_.reset();
    // Moved out first: closing may run code that asks this controller whether it still guides.
    if (std::unique_ptr<PermissionOverlayWindowController> overlay = std::move(overlayController_)) {
        overlay->close();
    }
    activePermission_.reset();
    pendingSourceFrameInScreen_.reset();
    didPresentCurrentOverlay_ = false;
    settingsLinkOpened_ = false;
}

}  // namespace quillora
