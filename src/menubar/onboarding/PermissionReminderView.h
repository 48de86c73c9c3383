#pragma once

#include <functional>
#include <memory>

#include "menubar/guidance/PermissionGuidanceController.h"
#include "platform/WindowSystem.h"

namespace quillora {

class PermissionManager;

// The permission reminder window's content: the permissions still missing, with their
// guidance; calls the dismiss callback when the user closes it with one of its buttons.
class PermissionReminderView final : public platform::HostedView {
public:
    PermissionReminderView(std::shared_ptr<PermissionManager> permissionManager,
                           std::shared_ptr<PermissionGuidanceController> permissionGuidanceController,
                           std::function<void()> onDismiss)
        : permissionManager_(std::move(permissionManager)),
          permissionGuidanceController_(std::move(permissionGuidanceController)), onDismiss_(std::move(onDismiss))
    {
    }

    const std::shared_ptr<PermissionManager>& permissionManager() const { return permissionManager_; }
    const std::shared_ptr<PermissionGuidanceController>& permissionGuidanceController() const
    {
        return permissionGuidanceController_;
    }
    // A button that closes the reminder was pressed.
    void dismiss() const
    {
        if (onDismiss_) {
            onDismiss_();
        }
    }

private:
    std::shared_ptr<PermissionManager> permissionManager_;
    std::shared_ptr<PermissionGuidanceController> permissionGuidanceController_;
    std::function<void()> onDismiss_;
};

}  // namespace quillora
