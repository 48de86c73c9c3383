#include "app/AppUpdateManager.h"

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/CancellationToken.h"
#include "foundation/DebugLog.h"
#include "foundation/MainExecutor.h"
#include "foundation/Text.h"
#include "foundation/URLComponents.h"

namespace quillora {

namespace {

// An entry that is text and not empty once trimmed; anything else counts as missing.
std::optional<std::string> trimmedEntry(const platform::ApplicationBundle& bundle, std::string_view key)
{
    const std::optional<std::string> value = bundle.string(key);
    if (!value) {
        return std::nullopt;
    }
    std::string trimmed = foundation::text::trim(*value);
    return trimmed.empty() ? std::nullopt : std::optional(std::move(trimmed));
}

}  // namespace

std::shared_ptr<AppUpdateManager> AppUpdateManager::create(Services services)
{
    return std::shared_ptr<AppUpdateManager>(new AppUpdateManager(std::move(services)));
}

AppUpdateManager::AppUpdateManager(Services services) : services_(std::move(services))
{
    if (!services_.output) {
        services_.output = foundation::writeDebugLine;
    }
    updaterDelegate_ = std::make_shared<QuilloraSparkleUpdaterDelegate>(services_.output);
}

AppUpdateManager::~AppUpdateManager() = default;

AppUpdateManager::ConfigurationProblem AppUpdateManager::configurationProblem() const
{
    const std::optional<std::string> feed = trimmedEntry(services_.bundle, "SUFeedURL");
    if (!feed || !foundation::URLComponents::parse(*feed)) {
        return ConfigurationProblem::feed;
    }
    const std::optional<std::string> key = trimmedEntry(services_.bundle, "SUPublicEDKey");
    if (!key || *key == placeholderPublicKey) {
        return ConfigurationProblem::publicKey;
    }
    return ConfigurationProblem::none;
}

bool AppUpdateManager::isConfigurationComplete() const
{
    switch (configurationProblem()) {
    case ConfigurationProblem::feed: log("Missing or invalid SUFeedURL."); return false;
    case ConfigurationProblem::publicKey:
        log("SUPublicEDKey is missing or still using the placeholder value.");
        return false;
    case ConfigurationProblem::none: break;
    }
    return true;
}

std::optional<std::string> AppUpdateManager::unavailableReason() const
{
    static constexpr std::string_view instead =
        " Get a newer version the way you got this one; a build from source is updated by updating the source and "
        "building it again.";
    switch (configurationProblem()) {
    case ConfigurationProblem::feed:
        return "This build has no update feed configured, so Quillora cannot check for updates." + std::string(instead);
    case ConfigurationProblem::publicKey:
        return "This build has no key to verify updates with, so Quillora does not check for them." +
               std::string(instead);
    case ConfigurationProblem::none: break;
    }
    return std::nullopt;
}

void AppUpdateManager::start()
{
    if (isStarted_) {
        return;
    }
    if (!isConfigurationComplete()) {
        log("Updates not started because the updater configuration is incomplete.");
        return;
    }
    services_.updater.start(updaterDelegate_);
    isStarted_ = true;
    isUpdaterReady_.set(true);
    // Reports may come on any thread: each becomes a main-thread job that holds the manager
    // weakly, so a report that arrives as the manager goes away changes nothing.
    foundation::MainExecutor& executor = foundation::MainExecutor::current();
    std::weak_ptr<AppUpdateManager> weak = weak_from_this();
    canCheckForUpdatesObservation_ = services_.updater.observeCanCheckForUpdates([&executor, weak](bool) {
        executor.post([weak] {
            if (const auto self = weak.lock()) {
                self->receiveCanCheck();
            }
        });
    });
    log("Updater started.");
}

void AppUpdateManager::receiveCanCheck()
{
    // The updater's current value, not the reported one: reports of several threads may
    // arrive out of order.
    canCheckForUpdates_.set(isStarted_ && services_.updater.canCheckForUpdates());
}

foundation::Task<void> AppUpdateManager::checkForUpdatesManually() { return runManualCheck(weak_from_this()); }

foundation::Task<void> AppUpdateManager::runManualCheck(std::weak_ptr<AppUpdateManager> weak)
{
    if (const auto self = weak.lock()) {
        for (const platform::ApplicationWindowInfo& window : self->services_.application.windows()) {
            if (window.isVisible && window.className.find("StatusItem") != std::string::npos) {
                self->services_.application.orderOut(window.identifier);
                break;
            }
        }
    }
    try {
        co_await foundation::sleepFor(popoverCloseDelay);
    } catch (const foundation::CancellationError&) {
        // An interrupted wait only shortens the pause; the check goes on.
    }
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    self->services_.application.activateIgnoringOtherApps();
    platform::ModalAlert alert;
    if (!self->isStarted_) {
        self->log("Manual update check requested before the updater started.");
        alert = {"Updates Unavailable",
                 self->unavailableReason().value_or("Quillora has not started its updater yet. Try again in a moment."),
                 {"OK"}};
    } else if (!self->services_.updater.canCheckForUpdates()) {
        self->log("Manual update check ignored because the updater is already checking or installing.");
        alert = {
            "Update Check In Progress", "Quillora is already checking for updates or installing an update.", {"OK"}};
    } else {
        self->services_.updater.checkForUpdates();
        co_return;
    }
    platform::ModalAlerts& alerts = self->services_.alerts;
    co_await alerts.runModal(std::move(alert));
}

std::string AppUpdateManager::releaseNotesURL(std::string_view version) const
{
    std::string text = foundation::text::trim(version);
    const std::vector<std::string> pieces = foundation::text::split(
        text, [](std::string_view character) { return character == " "; }, true);
    if (!pieces.empty()) {
        text = pieces.front();
    }
    if (!text.starts_with('v')) {
        text.insert(text.begin(), 'v');
    }
    std::string base = services_.bundle.string(platform::ApplicationBundle::releaseNotesBaseURLKey).value_or("");
    if (!base.ends_with('/')) {
        base += '/';
    }
    // One path segment, whatever the version text holds: a "/", "?" or "#" in it must not
    // reach another path or add a query on the release-notes host.
    return base + foundation::percentEncodedPathSegment(text + ".txt");
}

void AppUpdateManager::log(std::string_view message) const
{
    if (foundation::isDebugLogEnabled()) {
        services_.output("[AppUpdateManager] " + DiagnosticRedactor::redact(message));
    }
}

}  // namespace quillora
