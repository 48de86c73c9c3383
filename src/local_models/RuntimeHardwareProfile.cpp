#include "local_models/RuntimeHardwareProfile.h"

#include <algorithm>

#include "platform/PowerState.h"

namespace quillora {

RuntimeHardwareProfile RuntimeHardwareProfile::current()
{
    const platform::HardwareInfo& hardware = platform::HardwareInfo::shared();
    return {hardware.chipFamily(), memoryGigabytesFromBytes(hardware.physicalMemory()),
            platform::PowerState::shared().isLowPowerModeEnabled()};
}

int64_t RuntimeHardwareProfile::memoryGigabytesFromBytes(uint64_t physicalMemory)
{
    constexpr uint64_t gibibyte = uint64_t{1} << 30;
    const uint64_t rounded = physicalMemory / gibibyte + (physicalMemory % gibibyte >= gibibyte / 2 ? 1 : 0);
    return std::max<int64_t>(static_cast<int64_t>(rounded), 1);
}

}  // namespace quillora
