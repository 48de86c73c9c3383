#pragma once

#include "platform/HardwareInfo.h"

namespace quillora::platform {

// The machine's facts from the C library: physical pages times the page size, the number
// of processors this process may run on (its affinity mask, which follows container CPU
// sets; else the online processors), and the family of this build.
class LinuxHardwareInfo final : public HardwareInfo {
public:
    std::uint64_t physicalMemory() const override;
    std::int64_t activeProcessorCount() const override;
    ChipFamily chipFamily() const override { return buildChipFamily(); }
};

}  // namespace quillora::platform
