#pragma once

#include "foundation/Polymorphic.h"
#include "foundation/Publisher.h"
#include "platform/SharedService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::platform {

// How hot the machine runs, from cool to must-cool-down.
enum class ThermalState { nominal, fair, serious, critical };

// The texts that name a power source's state: on mains power, or powering the machine.
inline constexpr std::string_view kACPowerState = "AC Power";
inline constexpr std::string_view kBatteryPowerState = "Battery Power";

// One power source (an internal battery) as the system describes it.
struct PowerSourceDescription {
    // kACPowerState while the source is charged or held by mains power, kBatteryPowerState
    // while it powers the machine; none when unknown.
    std::optional<std::string> powerSourceState;
    // The charge as a fraction currentCapacity / maxCapacity (a percentage over 100, or
    // energy units); either is none when the source does not report it.
    std::optional<std::int64_t> currentCapacity;
    std::optional<std::int64_t> maxCapacity;

    bool operator==(const PowerSourceDescription&) const = default;
};

// What the system reports about its power sources at one moment.
struct PowerSourceSnapshot {
    // The type of the source that provides power now (kACPowerState or kBatteryPowerState).
    std::optional<std::string> providingPowerSourceType;
    std::vector<PowerSourceDescription> sources;

    bool operator==(const PowerSourceSnapshot&) const = default;
};

// The machine's power condition: Low Power Mode, thermal state and power sources, each
// with a notice when it changes.
//
// Contract: the readings may be taken on any thread. The change publishers are used on the
// main thread and deliver there, the new value with each change (a publisher delivers
// nothing on subscription). A machine without power-source information (a desktop without
// battery, a container) reports mains power or none, never a battery.
class PowerState : public foundation::Polymorphic {
public:
    using Install = SharedService<PowerState>::Scope;

    // The installed instance; throws ServiceNotInstalled when none is (SharedService.h).
    static PowerState& shared() { return SharedService<PowerState>::get("PowerState"); }

    virtual bool isLowPowerModeEnabled() = 0;
    virtual ThermalState thermalState() = 0;
    // None when the system gives no power-source information at all.
    virtual std::optional<PowerSourceSnapshot> powerSources() = 0;

    virtual foundation::Publisher<bool> lowPowerModeChanges() = 0;
    virtual foundation::Publisher<ThermalState> thermalStateChanges() = 0;
    virtual foundation::Publisher<std::optional<PowerSourceSnapshot>> powerSourceChanges() = 0;
};

}  // namespace quillora::platform
