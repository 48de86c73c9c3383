#pragma once

#include "platform/HardwareInfo.h"

namespace quillora::platform {

// Machine facts chosen by a test (by default a 16 GiB, 8-processor Apple Silicon machine,
// so that tests do not depend on the machine they run on).
class ScriptedHardwareInfo final : public HardwareInfo {
public:
    struct Facts {
        std::uint64_t physicalMemory = 16ull << 30;
        std::int64_t activeProcessorCount = 8;
        ChipFamily chipFamily = ChipFamily::appleSilicon;
    };

    ScriptedHardwareInfo() : ScriptedHardwareInfo(Facts{}) {}
    explicit ScriptedHardwareInfo(Facts facts) : facts_(facts) {}

    std::uint64_t physicalMemory() const override { return facts_.physicalMemory; }
    std::int64_t activeProcessorCount() const override { return facts_.activeProcessorCount; }
    ChipFamily chipFamily() const override { return facts_.chipFamily; }

private:
    const Facts facts_;
};

}  // namespace quillora::platform
