#pragma once

#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedMemoryPressureSource.h"
#include "platform/sim/ScriptedPowerState.h"

namespace quillora::testing {

// The machine a runtime manager under test sees: mains power, 16 GiB and 4 cores of Apple
// silicon, no memory pressure; installed for the object's lifetime.
struct ScriptedRuntimeMachine {
    platform::ScriptedPowerState power;
    platform::PowerState::Install powerInstall{power};
    platform::ScriptedHardwareInfo hardware{{16ull << 30, 4, platform::ChipFamily::appleSilicon}};
    platform::HardwareInfo::Install hardwareInstall{hardware};
    platform::ScriptedMemoryPressureSource pressure;
};

}  // namespace quillora::testing
