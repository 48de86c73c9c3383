#pragma once

#include "platform/PowerState.h"
#include "platform/linux/PollingPublisher.h"

#include <filesystem>

namespace quillora::platform {

// The power condition of a Linux machine, read from its system files under `root` ("/"
// normally; tests point it at a folder of their own). Every file may be missing.
//
// - Low Power Mode: the ACPI platform profile (/sys/firmware/acpi/platform_profile) is
//   "low-power".
// - Thermal state: from the hottest thermal zone (/sys/class/thermal/thermal_zone*/temp,
//   in millidegrees Celsius): nominal below 75 °C, fair from 75 °C, serious from 90 °C,
//   critical from 100 °C. Readings of 0 °C or less, or of 127 °C and more (what absent
//   sensors report), are ignored; with no reading the state is nominal.
// - Power sources (/sys/class/power_supply): none when the folder is missing. Each system
//   battery (type "Battery", scope not "Device") is one source, in name order: its state is
//   "Battery Power" while it discharges, "AC Power" while it charges, is full or is held
//   ("Not charging"), else "AC Power" exactly when a mains or USB supply is online; its
//   charge is "capacity" out of 100, else energy_now of energy_full, else charge_now of
//   charge_full. Mains power provides when a mains or USB supply is online, the battery
//   when a source is in the "Battery Power" state, and mains power otherwise.
//
// Changes are found by reading again every kPollInterval seconds on the main executor
// while a change publisher has subscribers.
class LinuxPowerState final : public PowerState {
public:
    static constexpr double kPollInterval = 5.0;

    explicit LinuxPowerState(std::filesystem::path root = "/");

    bool isLowPowerModeEnabled() override;
    ThermalState thermalState() override;
    std::optional<PowerSourceSnapshot> powerSources() override;

    foundation::Publisher<bool> lowPowerModeChanges() override;
    foundation::Publisher<ThermalState> thermalStateChanges() override;
    foundation::Publisher<std::optional<PowerSourceSnapshot>> powerSourceChanges() override;

private:
    const std::filesystem::path root_;
    PollingPublisher<bool> lowPowerMode_;
    PollingPublisher<ThermalState> thermalState_;
    PollingPublisher<std::optional<PowerSourceSnapshot>> powerSources_;
};

}  // namespace quillora::platform
