#include "local_models/PowerConditionSnapshot.h"

namespace quillora {

std::optional<std::string> powerConditionDescription(const PowerConditionSnapshot& snapshot)
{
    using platform::ThermalState;
    if (snapshot.isLowPowerModeEnabled) {
        return "macOS Low Power Mode is active.";
    }
    if (snapshot.thermalState == ThermalState::serious || snapshot.thermalState == ThermalState::critical) {
        return "Your Mac is under thermal pressure.";
    }
    if (!snapshot.isOnBattery) {
        return std::nullopt;
    }
    if (snapshot.batteryChargePercent) {
        return "Your Mac is running on battery power at " + std::to_string(*snapshot.batteryChargePercent) + "%.";
    }
    return "Your Mac is running on battery power.";
}

}  // namespace quillora
