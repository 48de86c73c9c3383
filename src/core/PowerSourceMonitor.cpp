#include "core/PowerSourceMonitor.h"

#include <mutex>

#include "foundation/MainExecutor.h"
#include "platform/SharedService.h"

namespace quillora {

// What one Install put in place, and the monitor made over it on first use.
struct PowerSourceMonitor::Install::Slot {
    platform::PowerState& powerState;
    platform::Workspace& workspace;
    std::shared_ptr<PowerSourceMonitor> monitor;
};

namespace {

std::mutex sharedMutex;
// The innermost installation; guarded by sharedMutex.
PowerSourceMonitor::Install::Slot* installed = nullptr;

}  // namespace

PowerSourceMonitor::Install::Install(platform::PowerState& powerState, platform::Workspace& workspace)
{
    const std::lock_guard lock(sharedMutex);
    previous_ = installed;
    installed = new Slot{powerState, workspace, nullptr};
}

PowerSourceMonitor::Install::~Install()
{
    Slot* ending = nullptr;
    {
        const std::lock_guard lock(sharedMutex);
        ending = installed;
        installed = previous_;
    }
    delete ending;
}

PowerSourceMonitor& PowerSourceMonitor::shared()
{
    const std::lock_guard lock(sharedMutex);
    if (installed == nullptr) {
        throw platform::ServiceNotInstalled("PowerSourceMonitor");
    }
    if (!installed->monitor) {
        installed->monitor = create(installed->powerState, installed->workspace);
    }
    return *installed->monitor;
}

std::shared_ptr<PowerSourceMonitor> PowerSourceMonitor::create(platform::PowerState& powerState,
                                                               platform::Workspace& workspace)
{
    std::shared_ptr<PowerSourceMonitor> monitor(new PowerSourceMonitor(powerState));
    monitor->refresh();
    monitor->startObserving(workspace);
    return monitor;
}

bool PowerSourceMonitor::readIsOnBattery(platform::PowerState& powerState)
{
    const auto sources = powerState.powerSources();
    return sources && sources->providingPowerSourceType == platform::kBatteryPowerState;
}

void PowerSourceMonitor::startObserving(platform::Workspace& workspace)
{
    const std::weak_ptr<PowerSourceMonitor> weakSelf = weak_from_this();
    powerSourceObserver_ = powerState_.powerSourceChanges().sink([weakSelf](const auto&) {
        if (const auto self = weakSelf.lock()) {
            self->refresh();
        }
    });
    wakeObserver_ = workspace.didWake().sink([weakSelf](std::monostate) {
        foundation::MainExecutor::current().post([weakSelf] {
            if (const auto self = weakSelf.lock()) {
                self->refresh();
            }
        });
    });
}

void PowerSourceMonitor::refresh() { isOnBattery_ = readIsOnBattery(powerState_); }

}  // namespace quillora
