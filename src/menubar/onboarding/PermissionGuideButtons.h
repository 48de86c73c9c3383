#pragma once

#include <map>
#include <memory>

#include "app/QuilloraPermissionKind.h"
#include "foundation/Geometry.h"

namespace quillora {

class PermissionGuidanceController;

// The buttons of a view that start the permission guide, one a permission. The guide starts
// from the button that was pressed, so the view keeps each button's frame on the screen as its
// widget reports it. Main thread only.
class PermissionGuideButtons {
public:
    explicit PermissionGuideButtons(std::shared_ptr<PermissionGuidanceController> permissionGuidanceController);

    const std::shared_ptr<PermissionGuidanceController>& permissionGuidanceController() const
    {
        return permissionGuidanceController_;
    }

    // The button's last frame in screen coordinates; all zeros until it was reported.
    foundation::Rect actionButtonFrame(QuilloraPermissionKind permission) const;
    void setActionButtonFrame(QuilloraPermissionKind permission, foundation::Rect frame);

protected:
    // Starts the guide for the permission from its button's last frame; nothing without a
    // guidance controller.
    void startGuide(QuilloraPermissionKind permission) const;
    void forgetActionButtonFrames() { actionButtonFrames_.clear(); }

private:
    std::shared_ptr<PermissionGuidanceController> permissionGuidanceController_;
    std::map<QuilloraPermissionKind, foundation::Rect> actionButtonFrames_;
};

}  // namespace quillora
