#include "foundation/WallTime.h"

#include "foundation/MainExecutor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace quillora::foundation {

WallTime WallTime::now()
{
    if (const MainExecutor* executor = MainExecutor::installed()) {
        return executor->now();
    }
    return systemNow();
}

WallTime WallTime::systemNow()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return fromTimeIntervalSince1970(std::chrono::duration<double>(sinceEpoch).count());
}

std::string iso8601String(WallTime time)
{
    const auto seconds = static_cast<std::time_t>(std::floor(time.timeIntervalSince1970()));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

}  // namespace quillora::foundation
