#include "platform/MemoryPressureSource.h"

#include "foundation/VirtualTimeExecutor.h"
#include "platform/linux/LinuxMemoryPressureSource.h"
#include "platform/sim/ScriptedMemoryPressureSource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace quillora::platform {
namespace {

namespace fs = std::filesystem;

std::string pressure(double some, double full)
{
    return "some avg10=" + std::to_string(some) + " avg60=0.00 avg300=0.00 total=123\n" +
           "full avg10=" + std::to_string(full) + " avg60=0.00 avg300=0.00 total=45\n";
}

TEST(LinuxMemoryPressureSourceTest, LevelFollowsTheStallShares)
{
    struct Case {
        std::string text;
        std::optional<MemoryPressureLevel> expected;
    };
    const Case cases[] = {
        {pressure(0, 0), std::nullopt},
        {pressure(9.99, 9.99), std::nullopt},
        {pressure(10, 0), MemoryPressureLevel::warning},
        {pressure(55.5, 9), MemoryPressureLevel::warning},
        {pressure(80, 10), MemoryPressureLevel::critical},
        {"some avg10=12.50 avg60=1.00 avg300=0.10 total=9\n", MemoryPressureLevel::warning},  // no "full" line
        {"", std::nullopt},
        {"garbage avg10=99", std::nullopt},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(LinuxMemoryPressureSource::levelOf(testCase.text), testCase.expected) << testCase.text;
    }
}

TEST(LinuxMemoryPressureSourceTest, RisingPressureIsAnEventAndNormalIsNot)
{
    foundation::VirtualTimeExecutor executor;
    const fs::path root = fs::temp_directory_path() / ("quillora-pressure-" + std::to_string(::getpid()));
    fs::create_directories(root / "proc/pressure");
    const auto setPressure = [&](double some, double full) {
        std::ofstream(root / "proc/pressure/memory") << pressure(some, full);
    };
    setPressure(0, 0);

    LinuxMemoryPressureSource source(root);
    std::vector<MemoryPressureLevel> events;
    foundation::Subscription subscription =
        source.events().sink([&](MemoryPressureLevel level) { events.push_back(level); });

    const double interval = LinuxMemoryPressureSource::kPollInterval;
    setPressure(20, 0);
    executor.advance(interval);
    executor.advance(interval);  // still warning: no second event
    setPressure(60, 30);
    executor.advance(interval);
    setPressure(0, 0);
    executor.advance(interval);
    setPressure(15, 0);
    executor.advance(interval);
    fs::remove(root / "proc/pressure/memory");  // PSI gone: normal
    executor.advance(interval);
    EXPECT_EQ(events, (std::vector<MemoryPressureLevel>{MemoryPressureLevel::warning, MemoryPressureLevel::critical,
                                                        MemoryPressureLevel::warning}));
    fs::remove_all(root);
}

TEST(ScriptedMemoryPressureSourceTest, DeliversSentEvents)
{
    ScriptedMemoryPressureSource source;
    MemoryPressureSource::Install install(source);
    std::vector<MemoryPressureLevel> events;
    foundation::Subscription subscription =
        MemoryPressureSource::shared().events().sink([&](MemoryPressureLevel level) { events.push_back(level); });
    source.send(MemoryPressureLevel::critical);
    EXPECT_EQ(events, std::vector<MemoryPressureLevel>{MemoryPressureLevel::critical});
}

}  // namespace
}  // namespace quillora::platform
