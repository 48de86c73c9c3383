#include "menubar/onboarding/PermissionReminderView.h"

#include "app/PermissionManager.h"
#include "menubar/PermissionPresentation.h"

namespace quillora {

PermissionReminderView::PermissionReminderView(
    std::shared_ptr<PermissionManager> permissionManager,
    std::shared_ptr<PermissionGuidanceController> permissionGuidanceController, std::function<void()> onDismiss,
    std::shared_ptr<SuggestionSettingsModel> suggestionSettings)
    : PermissionGuideButtons(std::move(permissionGuidanceController)), permissionManager_(std::move(permissionManager)),
      onDismiss_(std::move(onDismiss)), suggestionSettings_(std::move(suggestionSettings)), refresh_([this] {
          if (onChange_) {
              onChange_();
          }
      })
{
    if (permissionManager_) {
        refresh_.observe(permissionManager_->accessibilityGranted().publisher());
        refresh_.observe(permissionManager_->publishedInputMonitoringGranted().publisher());
    }
}

PermissionReminderView::~PermissionReminderView() = default;

ReminderCardPresentation PermissionReminderView::card(QuilloraPermissionKind permission) const
{
    const PermissionPresentation presentation = permissionPresentation(permission);
    return {.permission = permission,
            .granted = permissionManager_ && permissionManager_->isGranted(permission),
            .title = presentation.title,
            .description = presentation.description,
            .symbol = presentation.symbol};
}

std::string_view PermissionReminderView::bottomButtonTitle() const
{
    return permissionManager_ && permissionManager_->areRequiredPermissionsGranted() ? doneTitle : laterTitle;
}

void PermissionReminderView::dismiss() const
{
    if (onDismiss_) {
        onDismiss_();
    }
}

}  // namespace quillora
