#pragma once

#include "foundation/Polymorphic.h"
#include "foundation/Publisher.h"
#include "platform/SharedService.h"

namespace quillora::platform {

// The levels of system memory pressure that call for giving memory back.
enum class MemoryPressureLevel { warning, critical };

// Memory-pressure events of the system.
//
// Contract: events() delivers on the main thread, once each time the system's memory
// pressure changes to the warning or the critical level (a return to normal is not an
// event); nothing on subscription. Subscribe on the main thread.
class MemoryPressureSource : public foundation::Polymorphic {
public:
    using Install = SharedService<MemoryPressureSource>::Scope;

    // The installed instance; throws ServiceNotInstalled when none is (SharedService.h).
    static MemoryPressureSource& shared() { return SharedService<MemoryPressureSource>::get("MemoryPressureSource"); }

    virtual foundation::Publisher<MemoryPressureLevel> events() = 0;
};

}  // namespace quillora::platform
