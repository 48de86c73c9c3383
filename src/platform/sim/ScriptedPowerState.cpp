#include "platform/sim/ScriptedPowerState.h"

namespace quillora::platform {

ScriptedPowerState::ScriptedPowerState() : powerSources_(PowerSourceSnapshot{std::string(kACPowerState), {}}) {}

template <class T>
void ScriptedPowerState::change(T& field, T value, foundation::PassthroughSubject<T>& subject)
{
    {
        std::lock_guard lock(mutex_);
        if (field == value) {
            return;
        }
        field = value;
    }
    subject.send(value);
}

void ScriptedPowerState::setLowPowerModeEnabled(bool enabled) { change(lowPowerMode_, enabled, lowPowerModeChanges_); }

void ScriptedPowerState::setThermalState(ThermalState state) { change(thermalState_, state, thermalStateChanges_); }

void ScriptedPowerState::setPowerSources(std::optional<PowerSourceSnapshot> snapshot)
{
    change(powerSources_, std::move(snapshot), powerSourceChanges_);
}

bool ScriptedPowerState::isLowPowerModeEnabled()
{
    std::lock_guard lock(mutex_);
    return lowPowerMode_;
}

ThermalState ScriptedPowerState::thermalState()
{
    std::lock_guard lock(mutex_);
    return thermalState_;
}

std::optional<PowerSourceSnapshot> ScriptedPowerState::powerSources()
{
    std::lock_guard lock(mutex_);
    return powerSources_;
}

PowerSourceSnapshot ScriptedPowerState::battery(std::string_view state, std::optional<std::int64_t> percent)
{
    const std::optional<std::int64_t> maximum = percent ? std::optional<std::int64_t>(100) : std::nullopt;
    return {std::string(state), {{std::string(state), percent, maximum}}};
}

}  // namespace quillora::platform
