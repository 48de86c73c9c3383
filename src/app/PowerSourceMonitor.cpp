#include "app/PowerSourceMonitor.h"

#include "platform/PowerState.h"

namespace quillora {

PowerSourceMonitor& PowerSourceMonitor::shared()
{
    static PowerSourceMonitor monitor;
    return monitor;
}

bool PowerSourceMonitor::isOnBattery() const
{
    const auto sources = platform::PowerState::shared().powerSources();
    return sources && sources->providingPowerSourceType == platform::kBatteryPowerState;
}

}  // namespace quillora
