#include "core/PowerSourceMonitor.h"

#include "foundation/PassthroughSubject.h"
#include "platform/SharedService.h"
#include "platform/sim/ScriptedPowerState.h"
#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using platform::PowerSourceSnapshot;

PowerSourceSnapshot providedBy(std::optional<std::string> type) { return PowerSourceSnapshot{std::move(type), {}}; }

class PowerSourceMonitorTest : public ::testing::Test {
protected:
    testing::SimulatedDesktopFixture desktop;
    foundation::MainExecutor::Scope scope{desktop.executor};
    platform::ScriptedPowerState power;
};

TEST_F(PowerSourceMonitorTest, ReadsTheProvidingSourceType)
{
    struct Case {
        std::optional<PowerSourceSnapshot> sources;
        bool onBattery;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {providedBy("AC Power"), false},
        {providedBy("Battery Power"), true},
        {providedBy("battery power"), false},
        {providedBy(std::nullopt), false},
        // The type of the providing source decides, not the state of a listed battery.
        {PowerSourceSnapshot{"AC Power", {{.powerSourceState = "Battery Power"}}}, false},
    };
    for (const Case& c : cases) {
        power.setPowerSources(c.sources);
        EXPECT_EQ(PowerSourceMonitor::readIsOnBattery(power), c.onBattery);
        EXPECT_EQ(PowerSourceMonitor::create(power, desktop.workspace)->isOnBattery(), c.onBattery);
    }
}

TEST_F(PowerSourceMonitorTest, FollowsPowerSourceChangesAndReadsAgainAfterAWake)
{
    power.setPowerSources(providedBy("AC Power"));
    const auto monitor = PowerSourceMonitor::create(power, desktop.workspace);
    EXPECT_FALSE(monitor->isOnBattery());
    power.setPowerSources(providedBy("Battery Power"));
    EXPECT_TRUE(monitor->isOnBattery());
    power.setPowerSources(providedBy("AC Power"));
    EXPECT_FALSE(monitor->isOnBattery());
}

// A power state whose sources change without any notice, as across a sleep.
struct SilentPowerState final : platform::PowerState {
    bool isLowPowerModeEnabled() override { return false; }
    platform::ThermalState thermalState() override { return platform::ThermalState::nominal; }
    std::optional<PowerSourceSnapshot> powerSources() override { return sources; }
    foundation::Publisher<bool> lowPowerModeChanges() override { return never.publisher(); }
    foundation::Publisher<platform::ThermalState> thermalStateChanges() override { return thermal.publisher(); }
    foundation::Publisher<std::optional<PowerSourceSnapshot>> powerSourceChanges() override
    {
        return changes.publisher();
    }

    std::optional<PowerSourceSnapshot> sources;
    foundation::PassthroughSubject<bool> never;
    foundation::PassthroughSubject<platform::ThermalState> thermal;
    foundation::PassthroughSubject<std::optional<PowerSourceSnapshot>> changes;
};

TEST_F(PowerSourceMonitorTest, ReadsAgainAfterAWakeWithoutAPowerSourceChange)
{
    SilentPowerState silent;
    silent.sources = providedBy("AC Power");
    auto monitor = PowerSourceMonitor::create(silent, desktop.workspace);
    silent.sources = providedBy("Battery Power");
    desktop.executor.runUntilIdle();
    EXPECT_FALSE(monitor->isOnBattery());
    desktop.workspace.wakeFromSleep();
    desktop.executor.runUntilIdle();
    EXPECT_TRUE(monitor->isOnBattery());

    // A released monitor follows nothing any more.
    monitor.reset();
    desktop.workspace.wakeFromSleep();
    desktop.executor.runUntilIdle();
}

TEST_F(PowerSourceMonitorTest, TheSharedMonitorIsMadeOnceOverWhatTheProgramInstalled)
{
    EXPECT_THROW(PowerSourceMonitor::shared(), platform::ServiceNotInstalled);
    power.setPowerSources(providedBy("Battery Power"));
    const PowerSourceMonitor::Install install(power, desktop.workspace);
    PowerSourceMonitor& shared = PowerSourceMonitor::shared();
    EXPECT_EQ(&PowerSourceMonitor::shared(), &shared);
    EXPECT_TRUE(shared.isOnBattery());
    power.setPowerSources(providedBy("AC Power"));
    EXPECT_FALSE(shared.isOnBattery());
}

}  // namespace
}  // namespace quillora
