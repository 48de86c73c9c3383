#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "foundation/Geometry.h"
#include "menubar/onboarding/PermissionReminderView.h"
#include "menubar/onboarding/WelcomeView.h"
#include "platform/ApplicationObject.h"
#include "platform/UserDefaults.h"
#include "platform/WindowSystem.h"

namespace quillora {

// Opens the onboarding window and the permission reminder window, records when onboarding is
// complete, switches the application between the regular and the accessory activation policy,
// and keeps the onboarding window sized to what its content asks for within the screen. The
// delegate of both windows.
//
// Main thread only. Create it with create(): its windows, its views' callbacks and the
// scheduled resize hold it weakly. The window system, the application object and the user
// defaults must outlive it.
class WelcomeCoordinator final : public platform::WindowDelegate,
                                 public std::enable_shared_from_this<WelcomeCoordinator> {
public:
    static constexpr std::string_view onboardingCompletedKey = "onboardingCompleted";
    static constexpr std::string_view welcomeWindowTitle = "Welcome to Quillora";
    static constexpr std::string_view reminderWindowTitle = "Quillora — Permissions";

    using WelcomeViewFactory = std::function<std::unique_ptr<platform::HostedView>(
        WelcomeView::Services services, std::function<void(foundation::Size)> onPreferredSize,
        std::function<void()> onDismiss)>;
    using ReminderViewFactory = std::function<std::unique_ptr<platform::HostedView>(
        std::shared_ptr<PermissionManager> permissionManager,
        std::shared_ptr<PermissionGuidanceController> permissionGuidanceController, std::function<void()> onDismiss,
        std::shared_ptr<SuggestionSettingsModel> suggestionSettings)>;

    struct Environment {
        platform::WindowSystem& windowSystem;
        platform::ApplicationObject& application;
        // The domain that holds "onboardingCompleted": the standard user defaults.
        platform::UserDefaults& userDefaults;
        // Make the views; a WelcomeView and a PermissionReminderView when not given.
        WelcomeViewFactory makeWelcomeView;
        ReminderViewFactory makeReminderView;
    };

    static std::shared_ptr<WelcomeCoordinator> create(WelcomeView::Services services, Environment environment);

    static platform::WindowConfiguration welcomeWindowConfiguration();
    static platform::WindowConfiguration reminderWindowConfiguration();

    // Whether "onboardingCompleted" is true in the user defaults.
    bool isOnboardingCompleted() const;

    void showWelcome();
    void showPermissionReminder();
    // Keeps the latest size and resizes the onboarding window to it once, on a later turn of
    // the main executor.
    void requestWelcomeResize(foundation::Size size);
    void completeOnboarding();
    void dismissPermissionReminder();
    void windowWillClose(platform::Window& window) override;
    // Resizes the onboarding window's content to `size`, fitted to its screen.
    void resizeWelcomeWindow(foundation::Size size);

    const std::shared_ptr<platform::Window>& welcomeWindow() const { return welcomeWindowController_; }
    const std::shared_ptr<platform::Window>& permissionReminderWindow() const
    {
        return permissionReminderWindowController_;
    }
    bool isWelcomeResizeScheduled() const { return isWelcomeResizeScheduled_; }

private:
    WelcomeCoordinator(WelcomeView::Services services, Environment environment);
    // Ends any permission guidance in progress.
    void dismissGuidance();
    static bool isWindow(const std::shared_ptr<platform::Window>& controller, const platform::Window& window);

    WelcomeView::Services services_;
    Environment environment_;
    std::shared_ptr<platform::Window> welcomeWindowController_;
    std::shared_ptr<platform::Window> permissionReminderWindowController_;
    std::optional<foundation::Size> pendingWelcomeContentSize_;
    bool isWelcomeResizeScheduled_ = false;
};

}  // namespace quillora
