#pragma once

#include "foundation/PassthroughSubject.h"
#include "platform/PowerState.h"

#include <mutex>

namespace quillora::platform {

// A power condition set by a test: mains power, no Low Power Mode and a nominal thermal
// state until changed. Each setter that changes a value delivers it to the matching
// publisher at once; set on the main thread. Readings are thread-safe.
class ScriptedPowerState final : public PowerState {
public:
    ScriptedPowerState();

    void setLowPowerModeEnabled(bool enabled);
    void setThermalState(ThermalState state);
    void setPowerSources(std::optional<PowerSourceSnapshot> snapshot);

    bool isLowPowerModeEnabled() override;
    ThermalState thermalState() override;
    std::optional<PowerSourceSnapshot> powerSources() override;

    foundation::Publisher<bool> lowPowerModeChanges() override { return lowPowerModeChanges_.publisher(); }
    foundation::Publisher<ThermalState> thermalStateChanges() override { return thermalStateChanges_.publisher(); }
    foundation::Publisher<std::optional<PowerSourceSnapshot>> powerSourceChanges() override
    {
        return powerSourceChanges_.publisher();
    }

    // A snapshot of one internal battery in the given state with the given charge.
    static PowerSourceSnapshot battery(std::string_view state, std::optional<std::int64_t> percent);

private:
    // Stores `value` in `field` and delivers it when it differs from the stored one.
    template <class T>
    void change(T& field, T value, foundation::PassthroughSubject<T>& subject);

    std::mutex mutex_;
    bool lowPowerMode_ = false;
    ThermalState thermalState_ = ThermalState::nominal;
    std::optional<PowerSourceSnapshot> powerSources_;
    foundation::PassthroughSubject<bool> lowPowerModeChanges_;
    foundation::PassthroughSubject<ThermalState> thermalStateChanges_;
    foundation::PassthroughSubject<std::optional<PowerSourceSnapshot>> powerSourceChanges_;
};

}  // namespace quillora::platform
