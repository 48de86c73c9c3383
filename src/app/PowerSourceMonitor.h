#pragma once

namespace quillora {

// Whether the machine runs on battery power, for the services that poll less often then.
class PowerSourceMonitor {
public:
    // The monitor of the process; it reads the installed power state.
    static PowerSourceMonitor& shared();

    // True while a battery provides the power; false on mains and when nothing is known.
    bool isOnBattery() const;
};

}  // namespace quillora
