#pragma once

#include <cstdint>

#include "platform/HardwareInfo.h"

namespace quillora {

// The machine facts that choose and size the local model.
struct RuntimeHardwareProfile {
    platform::ChipFamily chipFamily = platform::ChipFamily::unidentified;
    // Installed memory in whole gigabytes, at least 1.
    int64_t memoryGigabytes = 1;
    // The operating system's Low Power Mode.
    bool isLowPowerModeEnabled = false;

    bool operator==(const RuntimeHardwareProfile&) const = default;

    // The facts of this machine (the installed hardware and power services).
    static RuntimeHardwareProfile current();

    // Physical memory in whole gigabytes: bytes / 2^30 rounded half up, at least 1.
    static int64_t memoryGigabytesFromBytes(uint64_t physicalMemory);
};

}  // namespace quillora
