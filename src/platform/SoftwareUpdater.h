#pragma once

#include <functional>
#include <memory>

#include "foundation/Polymorphic.h"
#include "foundation/Subscription.h"
#include "platform/SharedService.h"

namespace quillora::platform {

// Hears from the updater before it relaunches the program into an installed update.
class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;
    virtual void updaterWillRelaunchApplication() = 0;
};

// Checks for, verifies and installs updates of the program.
//
// Implementations are chosen by a program's composition function and installed there; a test
// installs its stand-in for a scope. Contract: start() and checkForUpdates() on the main
// thread; the can-check reports may come on any thread.
class SoftwareUpdater : public foundation::Polymorphic {
public:
    // Starts the updater; the delegate, held weakly, hears of a relaunch.
    virtual void start(std::weak_ptr<SoftwareUpdaterDelegate> delegate) = 0;
    // Whether a check may start now: false while a check or an installation runs.
    virtual bool canCheckForUpdates() const = 0;
    // Calls `observer` with the current value at once and with every change, until the
    // subscription ends.
    virtual foundation::Subscription observeCanCheckForUpdates(std::function<void(bool)> observer) = 0;
    // Checks for an update, tells the user what it found and offers to install it.
    virtual void checkForUpdates() = 0;

    using Install = SharedService<SoftwareUpdater>::Scope;
    static SoftwareUpdater& shared() { return SharedService<SoftwareUpdater>::get("SoftwareUpdater"); }
};

}  // namespace quillora::platform
