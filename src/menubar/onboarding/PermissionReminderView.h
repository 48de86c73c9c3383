#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "app/QuilloraPermissionKind.h"
#include "foundation/Geometry.h"
#include "menubar/ViewRefreshScheduler.h"
#include "menubar/guidance/PermissionGuidanceController.h"
#include "menubar/onboarding/PermissionGuideButtons.h"
#include "platform/WindowSystem.h"

namespace quillora {

class PermissionManager;
class SuggestionSettingsModel;

// What one card of the reminder shows.
struct ReminderCardPresentation {
    QuilloraPermissionKind permission{};
    bool granted = false;
    std::string_view title;
    std::string_view description;
    std::string_view symbol;

    bool operator==(const ReminderCardPresentation&) const = default;
};

// The permission reminder window's content: a header that says what is missing, one card per
// required permission with its state and an "Allow" button that starts the permission guide from
// that button, and one button that closes the reminder through the dismiss callback. It keeps no
// state but the measured button frames, follows the manager's published grants through the
// views' refresh rule and never refreshes the manager itself. Main thread only.
class PermissionReminderView final : public platform::HostedView, public PermissionGuideButtons {
public:
    static constexpr std::string_view headerSymbol = "exclamationmark.shield.fill";
    static constexpr std::string_view headerTitle = "Permissions needed";
    static constexpr std::string_view headerDetail =
        "Quillora needs these permissions to work.\nAllow turns them on; then restart the apps you type in.";
    static constexpr std::string_view allowTitle = "Allow";
    static constexpr std::string_view doneTitle = "Done";
    static constexpr std::string_view laterTitle = "I'll do this later";
    static constexpr std::array<QuilloraPermissionKind, 2> permissions{QuilloraPermissionKind::accessibility,
                                                                       QuilloraPermissionKind::inputMonitoring};

    // `suggestionSettings`, when given, holds the appearance theme the window follows.
    PermissionReminderView(std::shared_ptr<PermissionManager> permissionManager,
                           std::shared_ptr<PermissionGuidanceController> permissionGuidanceController,
                           std::function<void()> onDismiss,
                           std::shared_ptr<SuggestionSettingsModel> suggestionSettings = nullptr);
    ~PermissionReminderView() override;
    PermissionReminderView(const PermissionReminderView&) = delete;
    PermissionReminderView& operator=(const PermissionReminderView&) = delete;

    const std::shared_ptr<PermissionManager>& permissionManager() const { return permissionManager_; }
    const std::shared_ptr<SuggestionSettingsModel>& suggestionSettings() const { return suggestionSettings_; }

    ReminderCardPresentation card(QuilloraPermissionKind permission) const;
    // "Done" once both required permissions are granted, else "I'll do this later".
    std::string_view bottomButtonTitle() const;

    // A card's "Allow": the guide starts from the button's measured frame, all zeros when it was
    // never measured.
    void allow(QuilloraPermissionKind permission) const { startGuide(permission); }
    // The bottom button, in either of its forms.
    void dismiss() const;

    // Called after each refresh, for the widget to redraw.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    std::shared_ptr<PermissionManager> permissionManager_;
    std::function<void()> onDismiss_;
    std::shared_ptr<SuggestionSettingsModel> suggestionSettings_;
    std::function<void()> onChange_;
    ViewRefreshScheduler refresh_;
};

}  // namespace quillora
