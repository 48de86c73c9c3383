#include "app/PowerSourceMonitor.h"

#include "platform/sim/ScriptedPowerState.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

TEST(PowerSourceMonitorTest, OnBatteryOnlyWhileABatteryProvidesThePower)
{
    platform::ScriptedPowerState power;
    const platform::PowerState::Install install(power);
    struct Case {
        std::optional<platform::PowerSourceSnapshot> sources;
        bool onBattery;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {platform::PowerSourceSnapshot{std::string(platform::kACPowerState), {}}, false},
        {platform::PowerSourceSnapshot{std::string(platform::kBatteryPowerState), {}}, true},
        {platform::PowerSourceSnapshot{std::nullopt, {}}, false},
    };
    for (const Case& c : cases) {
        power.setPowerSources(c.sources);
        EXPECT_EQ(PowerSourceMonitor::shared().isOnBattery(), c.onBattery);
    }
}

}  // namespace
}  // namespace quillora
