#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/QuilloraSparkleUpdaterDelegate.h"
#include "foundation/Published.h"
#include "foundation/Subscription.h"
#include "foundation/Task.h"
#include "platform/ApplicationBundle.h"
#include "platform/ApplicationObject.h"
#include "platform/ModalAlerts.h"
#include "platform/SoftwareUpdater.h"

namespace quillora {

// Connects the program to its software updater: starts it at launch when the bundle carries
// a usable feed address and a real public key, publishes whether it is ready and whether a
// check may start now, runs a manual check on request and builds the address of a version's
// release notes.
//
// Main thread only. Create it with create(): the updater's can-check reports hold it weakly.
// The updater, the application object and the alerts must outlive it.
class AppUpdateManager final : public std::enable_shared_from_this<AppUpdateManager> {
public:
    using Output = QuilloraSparkleUpdaterDelegate::Output;

    static constexpr std::string_view placeholderPublicKey = "REPLACE_WITH_GENERATED_SPARKLE_PUBLIC_ED_KEY";
    // Between closing the menu-bar popup and bringing the application forward.
    static constexpr double popoverCloseDelay = 0.12;

    struct Services {
        platform::SoftwareUpdater& updater;
        platform::ApplicationObject& application;
        platform::ModalAlerts& alerts;
        platform::ApplicationBundle bundle;
        // Receives each diagnostic line without its line break; standard output by default.
        Output output;
    };

    // Creates the delegate; starts nothing.
    static std::shared_ptr<AppUpdateManager> create(Services services);
    ~AppUpdateManager();
    AppUpdateManager(const AppUpdateManager&) = delete;
    AppUpdateManager& operator=(const AppUpdateManager&) = delete;

    const foundation::Published<bool>& isUpdaterReady() const { return isUpdaterReady_; }
    const foundation::Published<bool>& canCheckForUpdates() const { return canCheckForUpdates_; }
    bool isStarted() const { return isStarted_; }
    const std::shared_ptr<QuilloraSparkleUpdaterDelegate>& updaterDelegate() const { return updaterDelegate_; }

    // Whether the bundle's "SUFeedURL" and "SUPublicEDKey" are usable; logs why not.
    bool isConfigurationComplete() const;
    // Why this build cannot check for updates, and what to do instead, in words for the user:
    // the Settings window and the menu say the same. None when the feed and key are usable.
    std::optional<std::string> unavailableReason() const;
    // Starts the updater once, when configured.
    void start();
    // Closes the menu-bar popup, brings the application forward and checks for updates, or
    // tells the user why no check can start now.
    foundation::Task<void> checkForUpdatesManually();
    // The address of the release notes of `version` under the bundle's release-notes base.
    std::string releaseNotesURL(std::string_view version) const;
    // "[AppUpdateManager] " and the redacted message, with "-quillora-debug" and not under
    // the test harness.
    void log(std::string_view message) const;

private:
    enum class ConfigurationProblem { none, feed, publicKey };

    explicit AppUpdateManager(Services services);
    ConfigurationProblem configurationProblem() const;
    static foundation::Task<void> runManualCheck(std::weak_ptr<AppUpdateManager> weak);
    void receiveCanCheck();

    Services services_;
    foundation::Published<bool> isUpdaterReady_{false};
    foundation::Published<bool> canCheckForUpdates_{false};
    std::shared_ptr<QuilloraSparkleUpdaterDelegate> updaterDelegate_;
    bool isStarted_ = false;
    std::optional<foundation::Subscription> canCheckForUpdatesObservation_;
};

}  // namespace quillora
