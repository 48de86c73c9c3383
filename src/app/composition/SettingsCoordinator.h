#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/SettingsTab.h"
#include "platform/ApplicationObject.h"
#include "platform/WindowSystem.h"
#include "settings/SettingsView.h"

namespace quillora {

// Opens the settings window, or brings the open one forward; before onboarding is complete it
// shows onboarding instead. The window's delegate.
//
// Main thread only. Create it with create(): its windows hold it weakly as their delegate.
// The window system and the application object must outlive it.
class SettingsCoordinator final : public platform::WindowDelegate,
                                  public std::enable_shared_from_this<SettingsCoordinator> {
public:
    static constexpr std::string_view windowTitle = "Quillora Settings";
    static constexpr std::string_view frameAutosaveName = "QuilloraSettingsWindow";

    using ViewFactory = std::function<std::unique_ptr<platform::HostedView>(
        SettingsView::Services services, std::function<void()> onShowWelcome, SettingsTab initialTab)>;

    struct Environment {
        platform::WindowSystem& windowSystem;
        platform::ApplicationObject& application;
        // Shows onboarding (the welcome coordinator's showWelcome, held weakly).
        std::function<void()> onShowWelcome;
        // Whether onboarding is complete.
        std::function<bool()> isOnboardingCompleted;
        // Makes the settings view; a SettingsView when not given.
        ViewFactory makeSettingsView;
    };

    static std::shared_ptr<SettingsCoordinator> create(SettingsView::Services services, Environment environment);

    // The window: 800 x 620, at least 780 x 560, titled, closable,
    // miniaturizable and resizable, with its frame kept under "QuilloraSettingsWindow".
    static platform::WindowConfiguration windowConfiguration();

    void openSettings();
    void windowWillClose(platform::Window& window) override;

    // The open settings window, if any.
    const std::shared_ptr<platform::Window>& settingsWindow() const { return settingsWindowController_; }

private:
    SettingsCoordinator(SettingsView::Services services, Environment environment);

    SettingsView::Services services_;
    Environment environment_;
    std::shared_ptr<platform::Window> settingsWindowController_;
};

}  // namespace quillora
