#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/QuilloraPermissionKind.h"
#include "foundation/Geometry.h"
#include "menubar/onboarding/PermissionGuideButtons.h"
#include "menubar/onboarding/WelcomeNavigation.h"

namespace quillora {

class PermissionGuidanceController;
class PermissionManager;

// The three looks of a permission card. A granted permission is always shown as granted.
enum class PermissionCardForm { granted, missing, reapproval };

// What one card of the permissions step shows, decided afresh on every rebuild.
struct PermissionCardPresentation {
    QuilloraPermissionKind permission{};
    PermissionCardForm form = PermissionCardForm::missing;
    std::string_view title;
    // The permission's description, or the re-approval advice (drawn in orange).
    std::string_view detail;
    // The badge's symbol: "checkmark" when granted, else the permission's own.
    std::string_view badgeSymbol;
    // "Open Card" or "Re-approve"; empty when granted (the badge stands there).
    std::string_view actionTitle;
    // The granted badge's word: "On" for accessibility, which Quillora turns on; "Available" for
    // key and screen access, which X11 gives every program without asking anyone.
    std::string_view badgeTitle;

    bool operator==(const PermissionCardPresentation&) const = default;
};

// The onboarding step that asks for the permissions: one card per permission with its state and
// a button that starts the permission guide from that button, the card about the desktop's own
// predictive text, and the navigation bar whose Continue waits for both required permissions.
// It holds no permission logic of its own: it reads the permission manager and hands every
// request to the guidance controller. Main thread only.
class WelcomePermissionStepView : public PermissionGuideButtons {
public:
    static constexpr std::string_view title = "Connect Quillora to your desktop.";
    static constexpr std::string_view explanation =
        "Each permission unlocks one local capability. Quillora turns on the accessibility bus for this session; "
        "X11 gives key and screen access without a prompt.";
    static constexpr std::string_view optionalGroupTitle = "Optional context";
    static constexpr std::string_view optionalGroupDetail = "You can skip this and still use autocomplete.";
    static constexpr std::string_view reapprovalText =
        "This access was granted before and is missing now. Re-approve turns it on again; then restart the "
        "applications you type in.";
    static constexpr std::string_view openCardTitle = "Open Card";
    static constexpr std::string_view reapproveTitle = "Re-approve";
    static constexpr std::string_view actionSymbol = "checkmark.seal";
    static constexpr std::string_view accessibilityOnTitle = "On";
    static constexpr std::string_view availableTitle = "Available";
    static constexpr std::string_view continueHint = "Grant all required permissions to continue.";
    static constexpr std::string_view noteText =
        "Screen access powers optional screen-aware suggestions only. Missing it never blocks basic "
        "autocomplete.";
    static constexpr std::string_view nativeCardTitle = "Avoid double suggestions";
    static constexpr std::string_view nativeCardDetail =
        "If your input method shows its own inline predictions, turn them off so only Quillora draws ghost text.";
    static constexpr std::string_view nativeCardSymbol = "keyboard.badge.ellipsis";
    static constexpr std::string_view keyboardButtonTitle = "Keyboard";
    static constexpr std::string_view keyboardButtonSymbol = "keyboard";
    static constexpr std::string_view keyboardSettingsLink =
        "x-apple.systempreferences:com.apple.Keyboard-Settings.extension";

    static constexpr std::array<QuilloraPermissionKind, 2> requiredPermissions{QuilloraPermissionKind::accessibility,
                                                                               QuilloraPermissionKind::inputMonitoring};
    static constexpr std::array<QuilloraPermissionKind, 1> optionalPermissions{QuilloraPermissionKind::screenRecording};

    WelcomePermissionStepView(std::shared_ptr<PermissionManager> permissionManager,
                              std::shared_ptr<PermissionGuidanceController> permissionGuidanceController,
                              std::function<void()> onBack, std::function<void()> onContinue);

    // The card of a permission from the manager's grants as they stand.
    PermissionCardPresentation card(QuilloraPermissionKind permission) const;
    bool canContinue() const;
    WelcomeNavigation navigation() const;

    // The card's action button: starts the guide from the button's last known frame.
    void pressAction(QuilloraPermissionKind permission) const { startGuide(permission); }
    // The "Keyboard" button: asks the desktop to open its keyboard settings; whether it could is
    // not checked, and nothing is shown either way.
    void openKeyboardSettings() const;
    // The step left the screen: ends any guidance it may have started.
    void disappeared();

private:
    std::shared_ptr<PermissionManager> permissionManager_;
    std::function<void()> onBack_;
    std::function<void()> onContinue_;
};

}  // namespace quillora
