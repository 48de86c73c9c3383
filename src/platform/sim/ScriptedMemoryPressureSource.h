#pragma once

#include "foundation/PassthroughSubject.h"
#include "platform/MemoryPressureSource.h"

namespace quillora::platform {

// Memory-pressure events sent by a test, on the thread that sends them (the main thread).
class ScriptedMemoryPressureSource final : public MemoryPressureSource {
public:
    void send(MemoryPressureLevel level) { events_.send(level); }

    foundation::Publisher<MemoryPressureLevel> events() override { return events_.publisher(); }

private:
    foundation::PassthroughSubject<MemoryPressureLevel> events_;
};

}  // namespace quillora::platform
