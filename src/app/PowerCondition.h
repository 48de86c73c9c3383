#pragma once

#include <cstdint>
#include <optional>

#include "local_models/PowerConditionSnapshot.h"
#include "platform/PowerState.h"

namespace quillora {

// Whether the machine runs on its battery, as the power sources tell it.
struct BatteryState {
    enum class Kind { onBattery, onMains, unknown };

    Kind kind = Kind::unknown;
    // The charge in percent, on battery and when known.
    std::optional<int64_t> levelPercent;

    bool operator==(const BatteryState&) const = default;
};

// The conditions that decide automatic Low Power Mode.
struct PowerCondition {
    bool lowPowerModeEnabled = false;
    platform::ThermalState thermalState = platform::ThermalState::nominal;
    BatteryState battery;

    bool operator==(const PowerCondition&) const = default;

    // The form the reason text is made from.
    PowerConditionSnapshot snapshot() const
    {
        return {.isLowPowerModeEnabled = lowPowerModeEnabled,
                .thermalState = thermalState,
                .isOnBattery = battery.kind == BatteryState::Kind::onBattery,
                .batteryChargePercent = battery.levelPercent};
    }
};

}  // namespace quillora
