#include "menubar/onboarding/WelcomePermissionStepView.h"

#include "app/PermissionManager.h"
#include "menubar/PermissionPresentation.h"
#include "menubar/guidance/PermissionGuidanceController.h"

namespace quillora {

WelcomePermissionStepView::WelcomePermissionStepView(
    std::shared_ptr<PermissionManager> permissionManager,
    std::shared_ptr<PermissionGuidanceController> permissionGuidanceController, std::function<void()> onBack,
    std::function<void()> onContinue)
    : PermissionGuideButtons(std::move(permissionGuidanceController)), permissionManager_(std::move(permissionManager)),
      onBack_(std::move(onBack)), onContinue_(std::move(onContinue))
{
}

PermissionCardPresentation WelcomePermissionStepView::card(QuilloraPermissionKind permission) const
{
    const PermissionPresentation presentation = permissionPresentation(permission);
    const bool granted = permissionManager_ && permissionManager_->isGranted(permission);
    const bool reapproval = !granted && permissionManager_ && permissionManager_->requiresReapproval(permission);
    PermissionCardPresentation card{
        .permission = permission,
        .title = presentation.title,
        .detail = presentation.description,
        .badgeSymbol = presentation.symbol,
        .badgeTitle = permission == QuilloraPermissionKind::accessibility ? accessibilityOnTitle : availableTitle};
    if (granted) {
        card.form = PermissionCardForm::granted;
        card.badgeSymbol = "checkmark";
    } else if (reapproval) {
        card.form = PermissionCardForm::reapproval;
        card.detail = reapprovalText;
        card.actionTitle = reapproveTitle;
    } else {
        card.actionTitle = openCardTitle;
    }
    return card;
}

bool WelcomePermissionStepView::canContinue() const
{
    return permissionManager_ && permissionManager_->areRequiredPermissionsGranted();
}

WelcomeNavigation WelcomePermissionStepView::navigation() const
{
    return {.canGoBack = true,
            .canContinue = canContinue(),
            .disabledHint = std::string(continueHint),
            .onBack = onBack_,
            .onContinue = onContinue_};
}

void WelcomePermissionStepView::openKeyboardSettings() const
{
    if (const auto& guidance = permissionGuidanceController()) {
        guidance->urlOpener().open(std::string(keyboardSettingsLink));
    }
}

void WelcomePermissionStepView::disappeared()
{
    // A card's measured frame lives as long as its place on the screen.
    forgetActionButtonFrames();
    if (const auto& guidance = permissionGuidanceController()) {
        guidance->dismiss();
    }
}

}  // namespace quillora
