#include "platform/HardwareInfo.h"

#include "platform/linux/LinuxHardwareInfo.h"

namespace quillora::platform {

HardwareInfo& HardwareInfo::shared()
{
    return SharedService<HardwareInfo>::get([]() -> HardwareInfo& {
        static LinuxHardwareInfo hardware;
        return hardware;
    });
}

}  // namespace quillora::platform
