#include "app/composition/WelcomeCoordinator.h"

#include <algorithm>
#include <cmath>

#include "app/WindowLayout.h"
#include "foundation/MainExecutor.h"
#include "menubar/guidance/PermissionGuidanceController.h"

namespace quillora {

namespace {

// The two windows of onboarding: titled and closable, the content under a transparent title
// bar that shows no title, moved by a press anywhere on their background.
platform::WindowConfiguration onboardingStyleConfiguration(std::string_view title, foundation::Size contentSize)
{
    platform::WindowConfiguration configuration;
    configuration.title = std::string(title);
    configuration.contentSize = contentSize;
    configuration.style = {.titled = true, .closable = true, .fullSizeContentView = true};
    configuration.titleHidden = true;
    configuration.titlebarAppearsTransparent = true;
    configuration.movableByWindowBackground = true;
    return configuration;
}

}  // namespace

std::shared_ptr<WelcomeCoordinator> WelcomeCoordinator::create(WelcomeView::Services services, Environment environment)
{
    return std::shared_ptr<WelcomeCoordinator>(new WelcomeCoordinator(std::move(services), std::move(environment)));
}

WelcomeCoordinator::WelcomeCoordinator(WelcomeView::Services services, Environment environment)
    : services_(std::move(services)), environment_(std::move(environment))
{
    if (!environment_.makeWelcomeView) {
        environment_.makeWelcomeView = [](WelcomeView::Services viewServices,
                                          std::function<void(foundation::Size)> onPreferredSize,
                                          std::function<void()> onDismiss) -> std::unique_ptr<platform::HostedView> {
            return std::make_unique<WelcomeView>(std::move(viewServices), std::move(onPreferredSize),
                                                 std::move(onDismiss));
        };
    }
    if (!environment_.makeReminderView) {
        environment_.makeReminderView =
            [](std::shared_ptr<PermissionManager> permissionManager,
               std::shared_ptr<PermissionGuidanceController> guidance, std::function<void()> onDismiss,
               std::shared_ptr<SuggestionSettingsModel> settings) -> std::unique_ptr<platform::HostedView> {
            return std::make_unique<PermissionReminderView>(std::move(permissionManager), std::move(guidance),
                                                            std::move(onDismiss), std::move(settings));
        };
    }
}

platform::WindowConfiguration WelcomeCoordinator::welcomeWindowConfiguration()
{
    return onboardingStyleConfiguration(welcomeWindowTitle, WelcomeView::windowContentSize);
}

platform::WindowConfiguration WelcomeCoordinator::reminderWindowConfiguration()
{
    return onboardingStyleConfiguration(reminderWindowTitle, {540, 420});
}

bool WelcomeCoordinator::isOnboardingCompleted() const
{
    return environment_.userDefaults.boolValue(onboardingCompletedKey).value_or(false);
}

void WelcomeCoordinator::showWelcome()
{
    if (welcomeWindowController_) {
        environment_.application.setActivationPolicy(platform::ActivationPolicy::regular);
        environment_.application.activateIgnoringOtherApps();
        welcomeWindowController_->makeKeyAndOrderFront();
        return;
    }
    const std::weak_ptr<WelcomeCoordinator> weak = weak_from_this();
    std::unique_ptr<platform::HostedView> view = environment_.makeWelcomeView(
        services_,
        [weak](foundation::Size size) {
            if (const auto self = weak.lock()) {
                self->requestWelcomeResize(size);
            }
        },
        [weak] {
            if (const auto self = weak.lock()) {
                self->completeOnboarding();
            }
        });
    welcomeWindowController_ =
        environment_.windowSystem.makeWindow(welcomeWindowConfiguration(), std::move(view), weak_from_this());
    // The application has a window-list entry while onboarding.
    environment_.application.setActivationPolicy(platform::ActivationPolicy::regular);
    environment_.application.activateIgnoringOtherApps();
    welcomeWindowController_->show();
    welcomeWindowController_->makeKeyAndOrderFront();
}

void WelcomeCoordinator::showPermissionReminder()
{
    const std::weak_ptr<WelcomeCoordinator> weak = weak_from_this();
    std::unique_ptr<platform::HostedView> view = environment_.makeReminderView(
        services_.permissionManager, services_.permissionGuidanceController,
        [weak] {
            if (const auto self = weak.lock()) {
                self->dismissPermissionReminder();
            }
        },
        services_.suggestionSettings);
    permissionReminderWindowController_ =
        environment_.windowSystem.makeWindow(reminderWindowConfiguration(), std::move(view), weak_from_this());
    // It opens at start-up, when the user may already be typing elsewhere: shown, not given the
    // keyboard.
    permissionReminderWindowController_->show();
}

void WelcomeCoordinator::requestWelcomeResize(foundation::Size size)
{
    pendingWelcomeContentSize_ = size;
    if (isWelcomeResizeScheduled_) {
        return;
    }
    isWelcomeResizeScheduled_ = true;
    // One resize per turn of the main executor, to the last size asked for.
    foundation::MainExecutor::current().post([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        self->isWelcomeResizeScheduled_ = false;
        if (const std::optional<foundation::Size> pending = std::exchange(self->pendingWelcomeContentSize_, {})) {
            self->resizeWelcomeWindow(*pending);
        }
    });
}

void WelcomeCoordinator::completeOnboarding()
{
    environment_.userDefaults.set(onboardingCompletedKey, true);
    dismissGuidance();
    if (welcomeWindowController_) {
        // Keeps the window whole while its close notice clears the field.
        const std::shared_ptr<platform::Window> window = welcomeWindowController_;
        window->close();
    }
    environment_.application.setActivationPolicy(platform::ActivationPolicy::accessory);
}

void WelcomeCoordinator::dismissPermissionReminder()
{
    dismissGuidance();
    if (permissionReminderWindowController_) {
        const std::shared_ptr<platform::Window> window = permissionReminderWindowController_;
        window->close();
    }
}

void WelcomeCoordinator::windowWillClose(platform::Window& window)
{
    if (isWindow(welcomeWindowController_, window)) {
        dismissGuidance();
        pendingWelcomeContentSize_.reset();
        isWelcomeResizeScheduled_ = false;
        welcomeWindowController_.reset();
    } else if (isWindow(permissionReminderWindowController_, window)) {
        dismissGuidance();
        permissionReminderWindowController_.reset();
    }
}

void WelcomeCoordinator::resizeWelcomeWindow(foundation::Size size)
{
    if (!welcomeWindowController_) {
        return;
    }
    platform::Window& window = *welcomeWindowController_;
    const foundation::Rect content = window.contentLayoutRect();
    foundation::Rect area = WindowLayout::screenlessArea;
    if (const auto visible = window.screenVisibleFrame()) {
        area = *visible;
    } else if (const auto main = environment_.windowSystem.mainScreenVisibleFrame()) {
        area = *main;
    }
    const foundation::Rect frame = window.frame();
    const foundation::Size chrome{std::max(0.0, frame.width - content.width),
                                  std::max(0.0, frame.height - content.height)};
    const foundation::Size fitted = WindowLayout::fittedWindowContentSize(size, area, chrome);
    // The window made at the wanted size may still not fit a small screen (or a large scale):
    // what counts is the size that fits.
    if (std::abs(content.width - fitted.width) <= 0.5 && std::abs(content.height - fitted.height) <= 0.5) {
        return;
    }
    const foundation::Size newSize{fitted.width + chrome.width, fitted.height + chrome.height};
    const foundation::Rect centred{frame.midX() - newSize.width / 2, frame.midY() - newSize.height / 2, newSize.width,
                                   newSize.height};
    window.setFrame(WindowLayout::clampedWindowFrame(centred, area), true, true);
}

void WelcomeCoordinator::dismissGuidance()
{
    if (services_.permissionGuidanceController) {
        services_.permissionGuidanceController->dismiss();
    }
}

bool WelcomeCoordinator::isWindow(const std::shared_ptr<platform::Window>& controller, const platform::Window& window)
{
    return controller && controller->identifier() == window.identifier();
}

}  // namespace quillora
