#include "platform/MemoryPressureSource.h"

#include "platform/linux/LinuxMemoryPressureSource.h"

namespace quillora::platform {

MemoryPressureSource& MemoryPressureSource::shared()
{
    return SharedService<MemoryPressureSource>::get([]() -> MemoryPressureSource& {
        static LinuxMemoryPressureSource source;
        return source;
    });
}

}  // namespace quillora::platform
