#include "platform/PowerState.h"

#include "platform/linux/LinuxPowerState.h"

namespace quillora::platform {

PowerState& PowerState::shared()
{
    return SharedService<PowerState>::get([]() -> PowerState& {
        static LinuxPowerState power;
        return power;
    });
}

}  // namespace quillora::platform
