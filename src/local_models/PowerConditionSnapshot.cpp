#include "local_models/PowerConditionSnapshot.h"

namespace quillora {

std::optional<std::string> powerConditionDescription(const PowerConditionSnapshot& snapshot)
{
    using platform::ThermalState;
    if (snapshot.isLowPowerModeEnabled) {
        return "The power saver profile is active.";
    }
    if (snapshot.thermalState == ThermalState::serious || snapshot.thermalState == ThermalState::critical) {
        return "This computer is under thermal pressure.";
    }
    if (!snapshot.isOnBattery) {
        return std::nullopt;
    }
    if (snapshot.batteryChargePercent) {
        return "This computer is running on battery power at " + std::to_string(*snapshot.batteryChargePercent) + "%.";
    }
    return "This computer is running on battery power.";
}

}  // namespace quillora
