#include "platform/PowerState.h"

#include "foundation/VirtualTimeExecutor.h"
#include "platform/linux/LinuxPowerState.h"
#include "platform/sim/ScriptedPowerState.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <unistd.h>

namespace quillora::platform {
namespace {

namespace fs = std::filesystem;

// A folder standing in for the root of the file system, with /sys files written by the test.
class SystemTreeTest : public ::testing::Test {
protected:
    SystemTreeTest()
    {
        root = fs::temp_directory_path() / ("quillora-power-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~SystemTreeTest() override { fs::remove_all(root); }

    void write(const std::string& relativePath, const std::string& contents) const
    {
        fs::create_directories((root / relativePath).parent_path());
        std::ofstream(root / relativePath) << contents;
    }

    void writeSupply(const std::string& name, const std::map<std::string, std::string>& files) const
    {
        fs::create_directories(root / "sys/class/power_supply" / name);
        for (const auto& [file, contents] : files) {
            write("sys/class/power_supply/" + name + "/" + file, contents + "\n");
        }
    }

    fs::path root;
};

using LinuxPowerStateTest = SystemTreeTest;

TEST_F(LinuxPowerStateTest, MissingFilesMeanNoConstraintAndNoPowerSourceInformation)
{
    LinuxPowerState power(root);
    EXPECT_FALSE(power.isLowPowerModeEnabled());
    EXPECT_EQ(power.thermalState(), ThermalState::nominal);
    EXPECT_EQ(power.powerSources(), std::nullopt);

    // A machine with the folder but no supply (a desktop) runs on mains power.
    fs::create_directories(root / "sys/class/power_supply");
    EXPECT_EQ(power.powerSources(), (PowerSourceSnapshot{"AC Power", {}}));
}

TEST_F(LinuxPowerStateTest, LowPowerModeIsTheLowPowerPlatformProfile)
{
    LinuxPowerState power(root);
    for (const auto& [profile, expected] : std::vector<std::pair<std::string, bool>>{
             {"low-power\n", true}, {"balanced\n", false}, {"quiet\n", false}, {"", false}}) {
        write("sys/firmware/acpi/platform_profile", profile);
        EXPECT_EQ(power.isLowPowerModeEnabled(), expected) << profile;
    }
}

TEST_F(LinuxPowerStateTest, ThermalStateFollowsTheHottestZone)
{
    LinuxPowerState power(root);
    write("sys/class/thermal/thermal_zone0/temp", "45000\n");
    write("sys/class/thermal/thermal_zone1/temp", "127000\n");  // an absent sensor
    write("sys/class/thermal/thermal_zone2/temp", "-5000\n");
    write("sys/class/thermal/cooling_device0/temp", "99000\n");  // not a zone
    fs::create_directories(root / "sys/class/thermal/thermal_zone3");  // unreadable
    struct Case {
        const char* milliCelsius;
        ThermalState expected;
    };
    for (const Case& testCase : {Case{"74999", ThermalState::nominal}, Case{"75000", ThermalState::fair},
                                 Case{"89999", ThermalState::fair}, Case{"90000", ThermalState::serious},
                                 Case{"100000", ThermalState::critical}, Case{"hot", ThermalState::nominal}}) {
        write("sys/class/thermal/thermal_zone4/temp", testCase.milliCelsius);
        EXPECT_EQ(power.thermalState(), testCase.expected) << testCase.milliCelsius;
    }
}

TEST_F(LinuxPowerStateTest, BatteriesAndMainsMakeThePowerSources)
{
    LinuxPowerState power(root);
    writeSupply("AC", {{"type", "Mains"}, {"online", "0"}});
    writeSupply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "37"}});
    writeSupply("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}});
    EXPECT_EQ(power.powerSources(), (PowerSourceSnapshot{"Battery Power", {{"Battery Power", 37, 100}}}));

    writeSupply("AC", {{"online", "1"}});
    writeSupply("BAT0", {{"status", "Charging"}});
    EXPECT_EQ(power.powerSources(), (PowerSourceSnapshot{"AC Power", {{"AC Power", 37, 100}}}));

    // Without "capacity" the charge is read from the energy or charge counters; an unknown
    // status follows the mains.
    writeSupply("BAT1",
                {{"type", "Battery"}, {"status", "Unknown"}, {"energy_now", "20000000"}, {"energy_full", "40000000"}});
    writeSupply("BAT2", {{"type", "Battery"}, {"charge_now", "1000"}, {"charge_full", "4000"}});
    writeSupply("BAT3", {{"type", "Battery"}, {"status", "Full"}});
    const PowerSourceSnapshot expectedOnMains{"AC Power",
                                              {{"AC Power", 37, 100},
                                               {"AC Power", 20000000, 40000000},
                                               {"AC Power", 1000, 4000},
                                               {"AC Power", std::nullopt, std::nullopt}}};
    EXPECT_EQ(power.powerSources(), expectedOnMains);

    writeSupply("AC", {{"online", "0"}});
    EXPECT_EQ(power.powerSources()->sources[1].powerSourceState, "Battery Power");
    EXPECT_EQ(power.powerSources()->providingPowerSourceType, "Battery Power");
}

TEST_F(LinuxPowerStateTest, ChangesAreFoundByPollingWhileSubscribed)
{
    foundation::VirtualTimeExecutor executor;
    LinuxPowerState power(root);
    writeSupply("AC", {{"type", "Mains"}, {"online", "1"}});
    writeSupply("BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "80"}});

    std::vector<std::optional<std::string>> providers;
    std::vector<ThermalState> thermalStates;
    foundation::Subscription sources =
        power.powerSourceChanges().sink([&](const std::optional<PowerSourceSnapshot>& snapshot) {
            providers.push_back(snapshot->providingPowerSourceType);
        });
    foundation::Subscription thermal =
        power.thermalStateChanges().sink([&](ThermalState state) { thermalStates.push_back(state); });
    EXPECT_TRUE(providers.empty());  // nothing on subscription

    executor.advance(LinuxPowerState::kPollInterval);
    EXPECT_TRUE(providers.empty());  // nothing changed

    writeSupply("AC", {{"online", "0"}});
    writeSupply("BAT0", {{"status", "Discharging"}});
    write("sys/class/thermal/thermal_zone0/temp", "95000");
    executor.advance(LinuxPowerState::kPollInterval - 0.1);
    EXPECT_TRUE(providers.empty());
    executor.advance(0.1);
    EXPECT_EQ(providers, (std::vector<std::optional<std::string>>{"Battery Power"}));
    EXPECT_EQ(thermalStates, std::vector<ThermalState>{ThermalState::serious});

    // With no subscriber left, nothing is read any more.
    sources.cancel();
    thermal.cancel();
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

TEST(ScriptedPowerStateTest, ChangesNotifyOnce)
{
    ScriptedPowerState power;
    EXPECT_EQ(power.powerSources(), (PowerSourceSnapshot{"AC Power", {}}));

    std::vector<bool> lowPower;
    std::vector<ThermalState> thermal;
    std::vector<std::optional<PowerSourceSnapshot>> sources;
    foundation::SubscriptionBag bag;
    bag.insert(power.lowPowerModeChanges().sink([&](bool enabled) { lowPower.push_back(enabled); }));
    bag.insert(power.thermalStateChanges().sink([&](ThermalState state) { thermal.push_back(state); }));
    bag.insert(power.powerSourceChanges().sink([&](const auto& snapshot) { sources.push_back(snapshot); }));

    power.setLowPowerModeEnabled(true);
    power.setLowPowerModeEnabled(true);
    power.setThermalState(ThermalState::fair);
    const PowerSourceSnapshot battery = ScriptedPowerState::battery(kBatteryPowerState, 80);
    power.setPowerSources(battery);
    power.setPowerSources(std::nullopt);

    EXPECT_EQ(lowPower, std::vector<bool>{true});
    EXPECT_TRUE(power.isLowPowerModeEnabled());
    EXPECT_EQ(thermal, std::vector<ThermalState>{ThermalState::fair});
    EXPECT_EQ(sources, (std::vector<std::optional<PowerSourceSnapshot>>{battery, std::nullopt}));
    EXPECT_EQ(battery, (PowerSourceSnapshot{"Battery Power", {{"Battery Power", 80, 100}}}));

    PowerState::Install install(power);
    EXPECT_EQ(&PowerState::shared(), &power);
}

}  // namespace
}  // namespace quillora::platform
