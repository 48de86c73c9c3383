#pragma once

#include <memory>
#include <optional>

#include "app/QuilloraPermissionKind.h"
#include "core/SuggestionPermissionProviding.h"
#include "foundation/Published.h"
#include "foundation/RepeatingTimer.h"
#include "foundation/Subscription.h"
#include "platform/Accessibility.h"
#include "platform/EventTaps.h"
#include "platform/ScreenCapture.h"
#include "platform/UserDefaults.h"

namespace quillora {

// Knows whether each privacy permission is granted now and whether it ever was, and publishes
// every change. It refreshes at creation, every 2 seconds and whenever the accessibility trust
// changes; views and the permission guidance refresh it as well when they appear.
//
// Main thread only. Create it with create(): its timer and trust observer hold it weakly, and
// destroying it stops both. The platform services and the user defaults must outlive it.
class PermissionManager final : public SuggestionPermissionProviding,
                                public std::enable_shared_from_this<PermissionManager> {
public:
    static constexpr double pollInterval = 2.0;

    // The platform checks of the three permissions; none of them ever prompts.
    struct Checks {
        platform::Accessibility& accessibility;
        platform::EventTaps& eventTaps;
        platform::ScreenCapture& screenCapture;
    };

    // `standardDefaults` receives the granted-ever keys, whatever domain the settings use.
    static std::shared_ptr<PermissionManager> create(Checks checks, platform::UserDefaults& standardDefaults);
    ~PermissionManager() override;
    PermissionManager(const PermissionManager&) = delete;
    PermissionManager& operator=(const PermissionManager&) = delete;

    const foundation::Published<bool>& accessibilityGranted() const { return accessibilityGranted_; }
    const foundation::Published<bool>& publishedInputMonitoringGranted() const { return inputMonitoringGranted_; }
    const foundation::Published<bool>& publishedScreenRecordingGranted() const { return screenRecordingGranted_; }

    // Reads the three checks; publishes only the flags that changed.
    void refresh();
    bool isGranted(QuilloraPermissionKind kind) const;
    // Accessibility and Input Monitoring; Screen Recording is optional.
    bool areRequiredPermissionsGranted() const;
    // Whether the permission is missing now although it was granted once.
    bool requiresReapproval(QuilloraPermissionKind kind) const;

    bool inputMonitoringGranted() const override { return inputMonitoringGranted_.value(); }
    bool screenRecordingGranted() const override { return screenRecordingGranted_.value(); }
    foundation::Publisher<bool> inputMonitoringGrantedPublisher() const override;
    foundation::Publisher<bool> screenRecordingGrantedPublisher() const override;

private:
    PermissionManager(Checks checks, platform::UserDefaults& standardDefaults);
    void startObserving();
    const foundation::Published<bool>& flag(QuilloraPermissionKind kind) const;

    foundation::Published<bool> accessibilityGranted_{false};
    foundation::Published<bool> inputMonitoringGranted_{false};
    foundation::Published<bool> screenRecordingGranted_{false};
    const Checks checks_;
    platform::UserDefaults& standardDefaults_;
    std::optional<foundation::RepeatingTimer> pollTimer_;
    foundation::Subscription accessibilityChangeObserver_;
};

}  // namespace quillora
