#include "foundation/WallTime.h"

#include "foundation/MainExecutor.h"

#include <chrono>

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

}  // namespace quillora::foundation
