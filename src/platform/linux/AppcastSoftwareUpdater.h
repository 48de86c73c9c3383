#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Task.h"
#include "platform/ApplicationBundle.h"
#include "platform/ModalAlerts.h"
#include "platform/SoftwareUpdater.h"
#include "platform/linux/Appcast.h"
#include "platform/linux/CurlURLSession.h"
#include "platform/linux/ProgramFileHandOff.h"

namespace quillora::platform {

// The software updater on Linux: an appcast feed read over HTTPS, updates whose Ed25519
// signature over the whole file is checked against the bundle's public key before anything is
// installed, and the install hand-off. Configured from the bundle: "SUFeedURL", "SUPublicEDKey"
// (base64 of 32 bytes), "CFBundleVersion" (compared with the feed's versions) and
// "CFBundleShortVersionString" (shown).
//
// A check fetches the feed, tells the user through the alerts that the program is up to date,
// that a version is available (install now or later), or why the check failed. An install
// downloads the update into a private folder, checks its length and its signature and only
// then hands it off; any failure deletes the download. Nothing checks in the background.
// Can-check is false from the start of a check until it (and any installation) ends.
//
// Main thread only. Create it with create(); the alerts and the hand-off must outlive it.
class AppcastSoftwareUpdater final : public SoftwareUpdater,
                                     public std::enable_shared_from_this<AppcastSoftwareUpdater> {
public:
    struct Configuration {
        ApplicationBundle bundle;
        // Makes the session of each transfer; when not given, the HTTP client over libcurl with
        // these options, writing into the updates folder.
        URLSessionMaker makeSession;
        CurlURLSessionOptions sessionOptions;
        // Where downloads go (made private to the user); "Quillora/Updates" in the cache
        // folder when empty.
        std::filesystem::path updatesDirectory;
        // The most seconds one transfer may take in all, and without any byte moving.
        double transferTimeLimit = 300;
        // A feed larger than this is refused.
        std::uint64_t feedSizeLimit = 4 * 1024 * 1024;
    };

    static std::shared_ptr<AppcastSoftwareUpdater> create(Configuration configuration, ModalAlerts& alerts,
                                                          UpdateHandOff& handOff);
    ~AppcastSoftwareUpdater() override;

    void start(std::weak_ptr<SoftwareUpdaterDelegate> delegate) override;
    bool canCheckForUpdates() const override { return canCheck_; }
    foundation::Subscription observeCanCheckForUpdates(std::function<void(bool)> observer) override;
    // Ignored while a check runs.
    void checkForUpdates() override;

    const std::filesystem::path& updatesDirectory() const { return configuration_.updatesDirectory; }
    // The check that runs now, for whoever wants to wait for it.
    const std::optional<foundation::Task<void>>& runningCheck() const { return runningCheck_; }

private:
    AppcastSoftwareUpdater(Configuration configuration, ModalAlerts& alerts, UpdateHandOff& handOff);
    void setCanCheck(bool canCheck);
    static foundation::Task<void> runCheck(std::shared_ptr<AppcastSoftwareUpdater> self);
    foundation::Task<void> checkAndOffer();
    foundation::Task<void> install(AppcastItem item, std::vector<unsigned char> publicKey);

    Configuration configuration_;
    ModalAlerts& alerts_;
    UpdateHandOff& handOff_;
    std::weak_ptr<SoftwareUpdaterDelegate> delegate_;
    bool canCheck_ = true;
    std::uint64_t nextObserver_ = 0;
    std::map<std::uint64_t, std::shared_ptr<std::function<void(bool)>>> observers_;
    std::optional<foundation::Task<void>> runningCheck_;
};

}  // namespace quillora::platform
