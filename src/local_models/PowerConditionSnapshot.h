#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/PowerState.h"

namespace quillora {

// The machine's power condition at one moment, as the low-power decision reads it.
struct PowerConditionSnapshot {
    bool isLowPowerModeEnabled = false;
    platform::ThermalState thermalState = platform::ThermalState::nominal;
    // False on mains power and when no power source is reported.
    bool isOnBattery = false;
    // The battery charge in percent, when known.
    std::optional<int64_t> batteryChargePercent;

    bool operator==(const PowerConditionSnapshot&) const = default;
};

// Why the machine counts as power-constrained, as one sentence for the user; none when it
// does not (mains power, nominal or fair thermal state, no Low Power Mode).
std::optional<std::string> powerConditionDescription(const PowerConditionSnapshot& snapshot);

}  // namespace quillora
