#include "menubar/onboarding/PermissionGuideButtons.h"

#include "menubar/guidance/PermissionGuidanceController.h"

namespace quillora {

PermissionGuideButtons::PermissionGuideButtons(
    std::shared_ptr<PermissionGuidanceController> permissionGuidanceController)
    : permissionGuidanceController_(std::move(permissionGuidanceController))
{
}

foundation::Rect PermissionGuideButtons::actionButtonFrame(QuilloraPermissionKind permission) const
{
    const auto found = actionButtonFrames_.find(permission);
    return found == actionButtonFrames_.end() ? foundation::Rect{} : found->second;
}

void PermissionGuideButtons::setActionButtonFrame(QuilloraPermissionKind permission, foundation::Rect frame)
{
    actionButtonFrames_[permission] = frame;
}

void PermissionGuideButtons::startGuide(QuilloraPermissionKind permission) const
{
    if (permissionGuidanceController_) {
        permissionGuidanceController_->request(permission, actionButtonFrame(permission));
    }
}

}  // namespace quillora
