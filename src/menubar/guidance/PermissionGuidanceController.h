#pragma once

#include "app/PermissionManager.h"
#include "app/QuilloraPermissionKind.h"
#include "foundation/Geometry.h"
#include "foundation/RepeatingTimer.h"
#include "foundation/Subscription.h"
#include "menubar/guidance/PermissionHostApp.h"
#include "menubar/guidance/PermissionOverlayWindow.h"
#include "menubar/guidance/PermissionOverlayWindowController.h"
#include "menubar/guidance/SystemSettingsWindowLocator.h"
#include "platform/Accessibility.h"
#include "platform/EventTaps.h"
#include "platform/ScreenCapture.h"
#include "platform/Screens.h"
#include "platform/UrlOpener.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

#include <memory>
#include <optional>

namespace quillora {

// Leads the user through granting one permission at a time: fires the system's own request,
// opens the permission's privacy list in System Settings and, while System Settings is in front,
// keeps an overlay window with the access card over the lower part of its window. The overlay
// follows the window every 0.15 seconds and at every application activation, hides while
// another application is in front, and everything ends once the permission is granted or the
// guidance is dismissed.
//
// Most Linux desktops have no settings page for a permission (the link opens nothing), or its
// window does not come, or the user closes it. Then there is nothing to lie over and the
// overlay shows its steps form instead: what this desktop asks, in words, near the top of the
// screen of the control pressed, where it stays until the grant or the dismissal. A settings
// window the link did not open never takes the overlay: it shows no list for the permission.
// A link that opened a settings program gives its window settingsWindowWait seconds to show
// before the steps; that window, when it shows up later or stands behind another
// application's, takes the overlay back.
//
// One instance for the process, on the main executor; create it with create(). Its timer, its
// activation observer and its overlay's dismiss callback hold it weakly. The platform services
// must outlive it.
class PermissionGuidanceController final : public std::enable_shared_from_this<PermissionGuidanceController> {
public:
    static constexpr double trackingInterval = 0.15;
    // How long a settings program the link started may take to show its window.
    static constexpr double settingsWindowWait = 4.0;

    struct Services {
        platform::Accessibility& accessibility;
        platform::EventTaps& eventTaps;
        platform::ScreenCapture& screenCapture;
        platform::Workspace& workspace;
        platform::WindowList& windowList;
        platform::Screens& screens;
        platform::UrlOpener& urlOpener;
        PermissionOverlayWindowFactory makeOverlayWindow;
    };

    // Without a host record, it is built from the main bundle.
    static std::shared_ptr<PermissionGuidanceController> create(
        std::shared_ptr<PermissionManager> permissionManager, Services services,
        std::optional<PermissionHostApp> hostApp = std::nullopt);
    ~PermissionGuidanceController();
    PermissionGuidanceController(const PermissionGuidanceController&) = delete;
    PermissionGuidanceController& operator=(const PermissionGuidanceController&) = delete;

    // Guides to `permission` unless it is granted already or the system's request grants it;
    // the overlay's launch starts at `sourceFrame`, the screen frame of the control pressed.
    void request(QuilloraPermissionKind permission, std::optional<foundation::Rect> sourceFrame = std::nullopt);
    // Ends any guidance; nothing happens when idle.
    void dismiss();

    const PermissionHostApp& hostApp() const { return hostApp_; }
    // The desktop's link opener the guidance opens the privacy lists with; the onboarding opens
    // its other settings links through it too.
    platform::UrlOpener& urlOpener() const { return services_.urlOpener; }
    std::optional<QuilloraPermissionKind> activePermission() const { return activePermission_; }
    PermissionOverlayWindowController* overlayController() const { return overlayController_.get(); }
    bool isTracking() const { return trackingTimer_.has_value() || activationObserver_.has_value(); }

private:
    PermissionGuidanceController(std::shared_ptr<PermissionManager> permissionManager, Services services,
                                 PermissionHostApp hostApp);

    bool isGranted(QuilloraPermissionKind permission);
    void fireSystemRequest(QuilloraPermissionKind permission);
    void beginGuidance(QuilloraPermissionKind permission, std::optional<foundation::Rect> sourceFrame);
    void startTracking();
    void updateOverlay();
    void followSettingsWindow(const SystemSettingsWindowSnapshot& snapshot);
    // The settings window the link opened stands behind another application's, or may still
    // come: the overlay hides and waits for it.
    bool waitsForSettingsWindow();
    void showSteps();
    // The visible frame of the screen that holds most of the pressed control, else of the main
    // screen.
    foundation::Rect stepsVisibleFrame();

    std::shared_ptr<PermissionManager> permissionManager_;
    Services services_;
    SystemSettingsWindowLocator locator_;
    PermissionHostApp hostApp_;
    std::unique_ptr<PermissionOverlayWindowController> overlayController_;
    std::optional<foundation::RepeatingTimer> trackingTimer_;
    std::optional<foundation::Subscription> activationObserver_;
    std::optional<QuilloraPermissionKind> activePermission_;
    std::optional<foundation::Rect> pendingSourceFrameInScreen_;
    bool didPresentCurrentOverlay_ = false;
    bool settingsLinkOpened_ = false;
    double guidanceStartTime_ = 0;
};

}  // namespace quillora
