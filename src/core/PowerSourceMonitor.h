#pragma once

#include <memory>

#include "foundation/Subscription.h"
#include "platform/PowerState.h"
#include "platform/Workspace.h"

namespace quillora {

// Whether the machine runs on battery power, for the services that poll less often then. The
// answer is a plain field, read again at every power-source change and after every wake from
// sleep, so that reading it costs nothing.
//
// Main thread only. Its subscriptions hold it weakly and end with it.
class PowerSourceMonitor final : public std::enable_shared_from_this<PowerSourceMonitor> {
public:
    // What the shared monitor observes: the program's composition function installs it for the
    // program's life. Scopes nest; the monitor made under a scope ends with it.
    class Install {
    public:
        Install(platform::PowerState& powerState, platform::Workspace& workspace);
        ~Install();
        Install(const Install&) = delete;
        Install& operator=(const Install&) = delete;

        struct Slot;

    private:
        Slot* previous_;
    };

    // The monitor of the process, created on first use (from any thread, once) over what was
    // installed; throws platform::ServiceNotInstalled when nothing was. Readers use it on the
    // main thread.
    static PowerSourceMonitor& shared();

    // A monitor that reads `powerState` now and follows its changes and the wakes of
    // `workspace`, both of which must outlive it.
    static std::shared_ptr<PowerSourceMonitor> create(platform::PowerState& powerState, platform::Workspace& workspace);

    // True while a battery provides the power; false on mains and when nothing is known.
    bool isOnBattery() const { return isOnBattery_; }

    // Whether the providing power source is the battery, read now.
    static bool readIsOnBattery(platform::PowerState& powerState);

private:
    explicit PowerSourceMonitor(platform::PowerState& powerState) : powerState_(powerState) {}
    void startObserving(platform::Workspace& workspace);
    void refresh();

    platform::PowerState& powerState_;
    bool isOnBattery_ = false;
    foundation::Subscription powerSourceObserver_;
    foundation::Subscription wakeObserver_;
};

}  // namespace quillora
