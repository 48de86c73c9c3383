#include "platform/ProcessorLoad.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <string>

namespace quillora::platform {

std::optional<std::int64_t> idleProcessorCount()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return std::nullopt;
    }
    const std::int64_t processors = CPU_COUNT(&allowed);
    // "0.52 0.58 0.59 3/1094 12345": the fourth field is the threads ready to run now over all
    // threads, this one among the ready.
    std::ifstream loadAverage("/proc/loadavg");
    std::string oneMinute, fiveMinutes, fifteenMinutes, threads;
    if (!(loadAverage >> oneMinute >> fiveMinutes >> fifteenMinutes >> threads)) {
        return std::nullopt;
    }
    std::int64_t runnable = 0;
    try {
        runnable = std::stoll(threads.substr(0, threads.find('/')));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return processors - std::max<std::int64_t>(runnable - 1, 0);
}

bool backgroundPriority()
{
    // On Linux the niceness belongs to each thread, named by its thread id.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), backgroundNiceness) == 0;
}

}  // namespace quillora::platform
