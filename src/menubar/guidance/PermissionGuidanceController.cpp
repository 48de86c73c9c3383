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
    // A link that cannot be opened changes nothing: the user may open the list by hand.
    (void)services_.urlOpener.open(privacySettingsURL(permission));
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
    const std::optional<SystemSettingsWindowSnapshot> snapshot = locator_.frontmostWindowSnapshot();
    if (!snapshot) {
        if (overlayController_) {
            overlayController_->hide();
        }
        return;
    }
    if (!didPresentCurrentOverlay_) {
        if (overlayController_) {
            overlayController_->present(pendingSourceFrameInScreen_, snapshot->frame, snapshot->visibleFrame);
        }
        didPresentCurrentOverlay_ = true;
        return;
    }
    if (!overlayController_ || overlayController_->window() == nullptr) {
        return;
    }
    const foundation::Point origin =
        PermissionOverlayWindowController::targetOrigin(snapshot->frame, snapshot->visibleFrame);
    overlayController_->setLaunchTargetOrigin(origin);
    if (!overlayController_->isAnimatingLaunch()) {
        PermissionOverlayWindow& window = *overlayController_->window();
        window.setFrameOrigin(origin);
        window.orderFrontRegardless();
    }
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
}

}  // namespace quillora
