#include "platform/linux/LinuxHardwareInfo.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace quillora::platform {

std::uint64_t LinuxHardwareInfo::physicalMemory() const
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::int64_t LinuxHardwareInfo::activeProcessorCount() const
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    return std::max<long>(::sysconf(_SC_NPROCESSORS_ONLN), 1);
}

}  // namespace quillora::platform
