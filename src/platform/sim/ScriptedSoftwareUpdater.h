#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/SoftwareUpdater.h"

namespace quillora::platform {

// An updater the test drives: it counts starts and checks, and the test sets the can-check
// flag (from any thread) and sends the relaunch notice.
class ScriptedSoftwareUpdater final : public SoftwareUpdater {
public:
    void start(std::weak_ptr<SoftwareUpdaterDelegate> delegate) override;
    bool canCheckForUpdates() const override;
    foundation::Subscription observeCanCheckForUpdates(std::function<void(bool)> observer) override;
    void checkForUpdates() override;

    // Sets the flag and reports it to every observer, on the calling thread.
    void setCanCheckForUpdates(bool canCheck);
    // Tells the delegate that the program is about to be relaunched.
    void sendRelaunchNotice();

    int startCount() const;
    int checkCount() const;
    std::size_t observerCount() const;

private:
    mutable std::mutex mutex_;
    bool canCheck_ = true;
    int starts_ = 0;
    int checks_ = 0;
    std::weak_ptr<SoftwareUpdaterDelegate> delegate_;
    std::uint64_t nextObserver_ = 0;
    std::map<std::uint64_t, std::shared_ptr<std::function<void(bool)>>> observers_;
};

}  // namespace quillora::platform
