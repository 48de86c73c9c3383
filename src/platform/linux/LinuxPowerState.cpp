#include "platform/linux/LinuxPowerState.h"

#include "platform/linux/SystemFiles.h"

#include <algorithm>
#include <system_error>

namespace quillora::platform {

namespace fs = std::filesystem;

namespace {

bool readLowPowerMode(const fs::path& root)
{
    return systemfiles::readText(root / "sys/firmware/acpi/platform_profile") == "low-power";
}

ThermalState readThermalState(const fs::path& root)
{
    std::int64_t hottest = 0;
    std::error_code error;
    for (const fs::directory_entry& zone : fs::directory_iterator(root / "sys/class/thermal", error)) {
        if (!zone.path().filename().string().starts_with("thermal_zone")) {
            continue;
        }
        const std::optional<std::int64_t> milliCelsius = systemfiles::readInteger(zone.path() / "temp");
        if (milliCelsius && *milliCelsius > 0 && *milliCelsius < 127'000) {
            hottest = std::max(hottest, *milliCelsius);
        }
    }
    if (hottest >= 100'000) {
        return ThermalState::critical;
    }
    if (hottest >= 90'000) {
        return ThermalState::serious;
    }
    return hottest >= 75'000 ? ThermalState::fair : ThermalState::nominal;
}

// The charge of a battery as (current, maximum).
std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> readCharge(const fs::path& battery)
{
    if (const std::optional<std::int64_t> capacity = systemfiles::readInteger(battery / "capacity")) {
        return {capacity, 100};
    }
    for (const char* unit : {"energy", "charge"}) {
        const std::optional<std::int64_t> now = systemfiles::readInteger(battery / (std::string(unit) + "_now"));
        const std::optional<std::int64_t> full = systemfiles::readInteger(battery / (std::string(unit) + "_full"));
        if (now && full) {
            return {now, full};
        }
    }
    return {std::nullopt, std::nullopt};
}

std::optional<PowerSourceSnapshot> readPowerSources(const fs::path& root)
{
    const fs::path folder = root / "sys/class/power_supply";
    std::error_code error;
    std::vector<fs::path> supplies;
    for (const fs::directory_entry& supply : fs::directory_iterator(folder, error)) {
        supplies.push_back(supply.path());
    }
    if (error) {
        return std::nullopt;
    }
    std::ranges::sort(supplies);

    bool onMains = false;
    std::vector<fs::path> batteries;
    for (const fs::path& supply : supplies) {
        const std::string type = systemfiles::readText(supply / "type").value_or("");
        if (type == "Battery") {
            if (systemfiles::readText(supply / "scope") != "Device") {
                batteries.push_back(supply);
            }
        } else if ((type == "Mains" || type.starts_with("USB")) && systemfiles::readInteger(supply / "online") == 1) {
            onMains = true;
        }
    }

    PowerSourceSnapshot snapshot;
    bool batteryProvides = false;
    for (const fs::path& battery : batteries) {
        const std::string status = systemfiles::readText(battery / "status").value_or("");
        const bool held = status == "Charging" || status == "Full" || status == "Not charging";
        const bool discharging = status == "Discharging" || (!held && !onMains);
        batteryProvides = batteryProvides || discharging;
        const auto [current, maximum] = readCharge(battery);
        snapshot.sources.push_back({std::string(discharging ? kBatteryPowerState : kACPowerState), current, maximum});
    }
    snapshot.providingPowerSourceType = std::string(!onMains && batteryProvides ? kBatteryPowerState : kACPowerState);
    return snapshot;
}

}  // namespace

LinuxPowerState::LinuxPowerState(fs::path root)
    : root_(std::move(root)), lowPowerMode_(kPollInterval, [root = root_] { return readLowPowerMode(root); }),
      thermalState_(kPollInterval, [root = root_] { return readThermalState(root); }),
      powerSources_(kPollInterval, [root = root_] { return readPowerSources(root); })
{
}

bool LinuxPowerState::isLowPowerModeEnabled() { return readLowPowerMode(root_); }

ThermalState LinuxPowerState::thermalState() { return readThermalState(root_); }

std::optional<PowerSourceSnapshot> LinuxPowerState::powerSources() { return readPowerSources(root_); }

foundation::Publisher<bool> LinuxPowerState::lowPowerModeChanges() { return lowPowerMode_.publisher(); }

foundation::Publisher<ThermalState> LinuxPowerState::thermalStateChanges() { return thermalState_.publisher(); }

foundation::Publisher<std::optional<PowerSourceSnapshot>> LinuxPowerState::powerSourceChanges()
{
    return powerSources_.publisher();
}

}  // namespace quillora::platform
