#include "app/composition/SettingsCoordinator.h"

namespace quillora {

std::shared_ptr<SettingsCoordinator> SettingsCoordinator::create(SettingsView::Services services,
                                                                 Environment environment)
{
    return std::shared_ptr<SettingsCoordinator>(new SettingsCoordinator(std::move(services), std::move(environment)));
}

SettingsCoordinator::SettingsCoordinator(SettingsView::Services services, Environment environment)
    : services_(std::move(services)), environment_(std::move(environment))
{
    if (!environment_.makeSettingsView) {
        // The settings view has no control that shows onboarding, so it is not given the callback.
        environment_.makeSettingsView = [](SettingsView::Services viewServices, std::function<void()>,
                                           SettingsTab initialTab) -> std::unique_ptr<platform::HostedView> {
            return std::make_unique<SettingsView>(std::move(viewServices), initialTab);
        };
    }
}

platform::WindowConfiguration SettingsCoordinator::windowConfiguration()
{
    platform::WindowConfiguration configuration;
    configuration.title = std::string(windowTitle);
    configuration.contentSize = {800, 620};
    configuration.minimumContentSize = foundation::Size{780, 560};
    configuration.style = {.titled = true, .closable = true, .miniaturizable = true, .resizable = true};
    configuration.frameAutosaveName = std::string(frameAutosaveName);
    return configuration;
}

void SettingsCoordinator::openSettings()
{
    // Settings are not shown before onboarding is complete.
    if (environment_.isOnboardingCompleted && !environment_.isOnboardingCompleted()) {
        if (environment_.onShowWelcome) {
            environment_.onShowWelcome();
        }
        return;
    }
    if (settingsWindowController_) {
        environment_.application.activateIgnoringOtherApps();
        settingsWindowController_->makeKeyAndOrderFront();
        return;
    }
    std::unique_ptr<platform::HostedView> view =
        environment_.makeSettingsView(services_, environment_.onShowWelcome, SettingsTab::general);
    settingsWindowController_ =
        environment_.windowSystem.makeWindow(windowConfiguration(), std::move(view), weak_from_this());
    settingsWindowController_->show();
    settingsWindowController_->hideToolbar();
    environment_.application.activateIgnoringOtherApps();
    settingsWindowController_->makeKeyAndOrderFront();
}

void SettingsCoordinator::windowWillClose(platform::Window& window)
{
    if (settingsWindowController_ && settingsWindowController_->identifier() == window.identifier()) {
        settingsWindowController_.reset();
    }
}

}  // namespace quillora
