#include "app/PowerConditionMonitor.h"

#include "foundation/ProcessInfo.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/ScriptedModalAlerts.h"
#include "platform/sim/ScriptedPowerState.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using platform::PowerSourceDescription;
using platform::PowerSourceSnapshot;
using platform::ScriptedPowerState;
using platform::ThermalState;

// The scripted power state, counting how often the power sources are read (once per
// evaluation).
struct CountingPowerState final : platform::PowerState {
    bool isLowPowerModeEnabled() override { return scripted.isLowPowerModeEnabled(); }
    ThermalState thermalState() override { return scripted.thermalState(); }
    std::optional<PowerSourceSnapshot> powerSources() override
    {
        ++reads;
        return scripted.powerSources();
    }
    foundation::Publisher<bool> lowPowerModeChanges() override { return scripted.lowPowerModeChanges(); }
    foundation::Publisher<ThermalState> thermalStateChanges() override { return scripted.thermalStateChanges(); }
    foundation::Publisher<std::optional<PowerSourceSnapshot>> powerSourceChanges() override
    {
        return scripted.powerSourceChanges();
    }

    ScriptedPowerState scripted;
    int reads = 0;
};

PowerSourceSnapshot onBattery(std::optional<int64_t> percent)
{
    return ScriptedPowerState::battery("Battery Power", percent);
}
PowerSourceSnapshot onMains() { return ScriptedPowerState::battery("AC Power", 100); }

class PowerConditionMonitorTest : public ::testing::Test {
protected:
    bool active() const { return settings->isAutomaticLowPowerModeActive.value(); }
    bool noticeKey() const { return standardDefaults.boolValue(PowerConditionMonitor::noticeShownKey).value_or(false); }

    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    CountingPowerState power;
    platform::InMemoryUserDefaults settingsDefaults;
    platform::InMemoryUserDefaults standardDefaults;
    std::shared_ptr<SuggestionSettingsModel> settings = std::make_shared<SuggestionSettingsModel>(settingsDefaults);
    std::shared_ptr<platform::ScriptedModalAlerts> alerts = std::make_shared<platform::ScriptedModalAlerts>();
    std::shared_ptr<PowerConditionMonitor> monitor =
        PowerConditionMonitor::create(power, settings, standardDefaults, alerts);
};

TEST_F(PowerConditionMonitorTest, EvaluationTable)
{
    struct Case {
        const char* name;
        bool automatic;
        bool lowPowerMode;
        ThermalState thermal;
        std::optional<PowerSourceSnapshot> sources;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases = {
        {"automatic off", false, true, ThermalState::critical, onBattery(80), "The power saver profile is active."},
        {"battery at 80", true, false, ThermalState::nominal, onBattery(80),
         "This computer is running on battery power at 80%."},
        {"low power mode first", true, true, ThermalState::serious, onBattery(80),
         "The power saver profile is active."},
        {"fair", true, false, ThermalState::fair, onMains(), std::nullopt},
        {"serious", true, false, ThermalState::serious, onMains(), "This computer is under thermal pressure."},
        {"critical", true, false, ThermalState::critical, std::nullopt, "This computer is under thermal pressure."},
        {"max capacity 0", true, false, ThermalState::nominal,
         PowerSourceSnapshot{"Battery Power",
                             {{.powerSourceState = "Battery Power", .currentCapacity = 5, .maxCapacity = 0}}},
         "This computer is running on battery power."},
        {"2 of 3", true, false, ThermalState::nominal,
         PowerSourceSnapshot{"Battery Power",
                             {{.powerSourceState = "Battery Power", .currentCapacity = 2, .maxCapacity = 3}}},
         "This computer is running on battery power at 67%."},
        {"first deciding source is mains", true, false, ThermalState::nominal,
         PowerSourceSnapshot{"AC Power",
                             {{.powerSourceState = "Charging"},
                              {.powerSourceState = "AC Power"},
                              {.powerSourceState = "Battery Power"}}},
         std::nullopt},
        {"sources without state skipped", true, false, ThermalState::nominal,
         PowerSourceSnapshot{"Battery Power",
                             {{}, {.powerSourceState = "Battery Power", .currentCapacity = 50, .maxCapacity = 100}}},
         "This computer is running on battery power at 50%."},
        {"no power sources", true, false, ThermalState::nominal, std::nullopt, std::nullopt},
        {"no deciding source", true, false, ThermalState::nominal, PowerSourceSnapshot{std::nullopt, {{}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setAutomaticLowPowerModeEnabled(c.automatic);
        settings->setAutomaticLowPowerModeActive(false);
        power.scripted.setLowPowerModeEnabled(c.lowPowerMode);
        power.scripted.setThermalState(c.thermal);
        power.scripted.setPowerSources(c.sources);
        EXPECT_EQ(powerConditionDescription(monitor->currentConditions().snapshot()), c.reason);
        monitor->evaluate();
        EXPECT_EQ(active(), c.automatic && c.reason.has_value());
    }
}

TEST_F(PowerConditionMonitorTest, BatteryLevelRoundsHalvesAwayFromZeroAndClamps)
{
    struct Case {
        std::optional<int64_t> current, maximum, percent;
    };
    const std::vector<Case> cases = {
        {1, 200, 1},
        {199, 200, 100},
        {3, 2, 100},
        {-5, 100, 0},
        {std::nullopt, 100, std::nullopt},
        {50, std::nullopt, std::nullopt},
        {0, -1, std::nullopt},
        {0, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PowerConditionMonitor::batteryLevelPercent(
                      {.powerSourceState = "Battery Power", .currentCapacity = c.current, .maxCapacity = c.maximum}),
                  c.percent);
    }
}

TEST_F(PowerConditionMonitorTest, StartsObservingOnceEvaluatesEachTimeAndFollowsTheConditions)
{
    power.scripted.setPowerSources(onBattery(80));
    monitor->start();
    monitor->start();
    EXPECT_EQ(power.reads, 2);
    EXPECT_TRUE(active());

    // Plugged in: seen at the next poll only.
    power.scripted.setPowerSources(onMains());
    executor.advance(PowerConditionMonitor::pollInterval - 1);
    EXPECT_TRUE(active());
    executor.advance(1);
    EXPECT_FALSE(active());
    EXPECT_EQ(power.reads, 3);

    // Low Power Mode and the thermal state are seen at once, each by one evaluation.
    power.scripted.setLowPowerModeEnabled(true);
    executor.runUntilIdle();
    EXPECT_EQ(power.reads, 4);
    EXPECT_TRUE(active());
    power.scripted.setLowPowerModeEnabled(false);
    power.scripted.setThermalState(ThermalState::critical);
    executor.runUntilIdle();
    EXPECT_EQ(power.reads, 6);
    EXPECT_TRUE(active());

    // A released monitor observes nothing.
    monitor.reset();
    power.scripted.setThermalState(ThermalState::nominal);
    executor.advance(10 * PowerConditionMonitor::pollInterval);
    EXPECT_EQ(power.reads, 6);
}

class PowerConditionNoticeTest : public PowerConditionMonitorTest {
protected:
    const foundation::ProcessInfo::Override outsideTests{foundation::ProcessInfo({}, {"quillora"})};
};

TEST_F(PowerConditionNoticeTest, ShownOnceAfterTheDelayWithItsTextsAndButtons)
{
    power.scripted.setPowerSources(onBattery(80));
    monitor->start();
    EXPECT_TRUE(noticeKey());
    EXPECT_TRUE(monitor->isPresentingNotice());
    executor.advance(PowerConditionMonitor::noticeDelay - 0.01);
    EXPECT_TRUE(alerts->alerts().empty());
    executor.advance(0.01);
    ASSERT_EQ(alerts->alerts().size(), 1U);
    EXPECT_EQ(
        alerts->alerts()[0],
        (platform::ModalAlert{
            .messageText = "Quillora switched to Low Power Mode",
            .informativeText = "This computer is running on battery power at 80%. Quillora will wait a little longer "
                               "before generating suggestions and release local models sooner while idle.",
            .buttons = {"Keep On", "Never Auto-Enable"}}));
    EXPECT_EQ(alerts->journal(), (std::vector<std::string>{"activate", "alert: Quillora switched to Low Power Mode"}));

    // Plugged in and out again while it is open, and after it was answered: no second one.
    power.scripted.setPowerSources(onMains());
    monitor->evaluate();
    power.scripted.setPowerSources(onBattery(70));
    monitor->evaluate();
    ASSERT_TRUE(alerts->dismiss(0));  // "Keep On"
    executor.runUntilIdle();
    EXPECT_FALSE(monitor->isPresentingNotice());
    EXPECT_TRUE(settings->isAutomaticLowPowerModeEnabled.value());
    EXPECT_TRUE(active());
    power.scripted.setPowerSources(onMains());
    monitor->evaluate();
    power.scripted.setPowerSources(onBattery(60));
    monitor->evaluate();
    executor.advance(5);
    EXPECT_EQ(alerts->alerts().size(), 1U);
}

TEST_F(PowerConditionNoticeTest, ConditionsThatClearDuringTheDelayGiveNoNoticeThenOrLater)
{
    power.scripted.setPowerSources(onBattery(80));
    monitor->start();
    power.scripted.setPowerSources(onMains());
    executor.advance(0.3);
    monitor->evaluate();
    executor.advance(5);
    EXPECT_TRUE(alerts->alerts().empty());
    EXPECT_FALSE(monitor->isPresentingNotice());
    EXPECT_TRUE(noticeKey());

    power.scripted.setPowerSources(onBattery(80));
    monitor->evaluate();
    executor.advance(5);
    EXPECT_TRUE(active());
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(PowerConditionNoticeTest, NeverAutoEnableTurnsTheAutomaticModeOffForGood)
{
    power.scripted.setThermalState(ThermalState::serious);
    monitor->start();
    executor.advance(PowerConditionMonitor::noticeDelay);
    ASSERT_EQ(alerts->openCount(), 1U);
    ASSERT_TRUE(alerts->dismiss(1));
    executor.runUntilIdle();
    EXPECT_FALSE(settings->isAutomaticLowPowerModeEnabled.value());
    EXPECT_FALSE(active());
    monitor->evaluate();
    executor.advance(2 * PowerConditionMonitor::pollInterval);
    EXPECT_FALSE(active());
}

TEST_F(PowerConditionNoticeTest, AMonitorReleasedDuringTheDelayOrTheAlertIsNotTouched)
{
    power.scripted.setPowerSources(onBattery(80));
    monitor->start();
    monitor.reset();
    executor.advance(5);
    EXPECT_TRUE(alerts->alerts().empty());

    // Released while the alert is open: the answer still counts.
    platform::InMemoryUserDefaults otherDefaults;
    monitor = PowerConditionMonitor::create(power, settings, otherDefaults, alerts);
    settings->setAutomaticLowPowerModeActive(false);
    monitor->evaluate();
    executor.advance(PowerConditionMonitor::noticeDelay);
    ASSERT_EQ(alerts->openCount(), 1U);
    monitor.reset();
    ASSERT_TRUE(alerts->dismiss(1));
    executor.runUntilIdle();
    EXPECT_FALSE(settings->isAutomaticLowPowerModeEnabled.value());
}

TEST_F(PowerConditionMonitorTest, UnderTheTestHarnessNothingIsScheduled)
{
    const foundation::ProcessInfo::Override harness(
        foundation::ProcessInfo({{"QUILLORA_TEST_HARNESS", "harness"}}, {"quillora"}));
    power.scripted.setPowerSources(onBattery(80));
    monitor->start();
    EXPECT_TRUE(active());
    EXPECT_FALSE(monitor->isPresentingNotice());
    EXPECT_FALSE(noticeKey());
    executor.advance(5);
    EXPECT_TRUE(alerts->alerts().empty());
}

}  // namespace
}  // namespace quillora
