#pragma once

#include "foundation/Polymorphic.h"
#include "platform/SharedService.h"

#include <cstdint>

namespace quillora::platform {

// The processor family the program is built for, as the model recommendation names them.
enum class ChipFamily { intel, appleSilicon, unidentified };

// The family of this build: x86-64 counts as Intel, 64-bit ARM as Apple Silicon.
constexpr ChipFamily buildChipFamily()
{
#if defined(__x86_64__) || defined(_M_X64)
    return ChipFamily::intel;
#elif defined(__aarch64__) || defined(_M_ARM64)
    return ChipFamily::appleSilicon;
#else
    return ChipFamily::unidentified;
#endif
}

// The machine's fixed facts that size the local model runtime.
//
// Contract: the values do not change while the process runs; any thread may read them.
class HardwareInfo : public foundation::Polymorphic {
public:
    using Install = SharedService<HardwareInfo>::Scope;

    // The installed instance; throws ServiceNotInstalled when none is (SharedService.h).
    static HardwareInfo& shared() { return SharedService<HardwareInfo>::get("HardwareInfo"); }

    // Installed physical memory in bytes.
    virtual std::uint64_t physicalMemory() const = 0;
    // The processors available to this process; at least 1.
    virtual std::int64_t activeProcessorCount() const = 0;
    virtual ChipFamily chipFamily() const = 0;
};

}  // namespace quillora::platform
