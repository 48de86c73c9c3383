#include <gtest/gtest.h>

#include "local_models/LlamaRuntimeConfiguration.h"
#include "local_models/PowerConditionSnapshot.h"
#include "local_models/RuntimeModelRecommendation.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedPowerState.h"

namespace quillora {
namespace {

using platform::ChipFamily;
using platform::ThermalState;

constexpr uint64_t kGiB = uint64_t{1} << 30;
const std::string q08 = "Qwen3.5-0.8B-Base.i1-Q6_K.gguf";
const std::string q2 = "Qwen3.5-2B-Base.i1-Q4_K_M.gguf";
const std::string q4 = "Qwen3.5-4B-Base.i1-Q4_K_M.gguf";
const std::string e2 = "gemma-4-E2B.i1-Q6_K.gguf";
const std::string e4 = "gemma-4-E4B.i1-Q4_K_M.gguf";

TEST(RuntimeHardwareProfileTest, MemoryRoundsToTheNearestWholeGigabyte)
{
    const std::pair<uint64_t, int64_t> cases[] = {
        {8'589'934'592, 8},
        {static_cast<uint64_t>(9.4 * kGiB), 9},
        {8 * kGiB + kGiB / 2, 9},
        {8 * kGiB + kGiB / 2 - 1, 8},
        {0, 1},
        {kGiB / 3, 1},
        {128 * kGiB, 128},
    };
    for (const auto& [bytes, gigabytes] : cases) {
        EXPECT_EQ(RuntimeHardwareProfile::memoryGigabytesFromBytes(bytes), gigabytes) << bytes;
    }
}

TEST(RuntimeHardwareProfileTest, CurrentReadsTheInstalledHardwareAndPowerState)
{
    platform::ScriptedHardwareInfo hardware(
        {.physicalMemory = 8 * kGiB + kGiB / 2, .activeProcessorCount = 4, .chipFamily = ChipFamily::intel});
    platform::ScriptedPowerState power;
    power.setLowPowerModeEnabled(true);
    const platform::HardwareInfo::Install installHardware(hardware);
    const platform::PowerState::Install installPower(power);
    EXPECT_EQ(RuntimeHardwareProfile::current(), (RuntimeHardwareProfile{ChipFamily::intel, 9, true}));
}

TEST(RuntimeModelRecommendationTest, FirstMatchingRowDecides)
{
    struct Case {
        RuntimeHardwareProfile profile;
        std::string filename;
        std::string title;
        std::string reason;
    };
    const std::string lowPowerReason =
        "The power saver profile is active, so Quillora recommends the smallest fast model.";
    const std::string intelSmall = "Best fit for x86-64 computers with limited memory and the lowest latency target.";
    const std::string intelLarge =
        "A stronger fast model while staying practical for x86-64 memory and battery limits.";
    const std::string armSmall =
        "Best fit for low-memory ARM64 computers; larger models remain available when quality matters more than "
        "RAM.";
    const std::string armMid = "Balanced quality and speed for everyday autocomplete on ARM64.";
    const std::string armLarge =
        "This computer has enough headroom for the quality model without making it the pro default.";
    const std::string armHuge =
        "This computer has enough memory for a stronger quality model while keeping the largest local models opt-in.";
    // The title names the machine as its profile reads it: memory, then processor family.
    const auto arm = [](int gigabytes) {
        return "Recommended for this " + std::to_string(gigabytes) + " GB ARM64 computer";
    };
    const auto x86 = [](int gigabytes) {
        return "Recommended for this " + std::to_string(gigabytes) + " GB x86-64 computer";
    };
    const Case cases[] = {
        {{ChipFamily::appleSilicon, 128, true}, q08, "Recommended for low power", lowPowerReason},
        {{ChipFamily::intel, 64, true}, q08, "Recommended for low power", lowPowerReason},
        {{ChipFamily::unidentified, 16, true}, q08, "Recommended for low power", lowPowerReason},
        {{ChipFamily::intel, 8, false}, q08, x86(8), intelSmall},
        {{ChipFamily::intel, 9, false}, q2, x86(9), intelLarge},
        {{ChipFamily::intel, 128, false}, q2, x86(128), intelLarge},
        {{ChipFamily::unidentified, 4, false},
         q2,
         "Recommended default",
         "Safe fast default when Quillora cannot identify the chip family."},
        {{ChipFamily::appleSilicon, 4, false}, q08, arm(4), armSmall},
        {{ChipFamily::appleSilicon, 8, false}, q08, arm(8), armSmall},
        {{ChipFamily::appleSilicon, 9, false}, q2, arm(9), armMid},
        {{ChipFamily::appleSilicon, 23, false}, q2, arm(23), armMid},
        {{ChipFamily::appleSilicon, 24, false}, q4, arm(24), armLarge},
        {{ChipFamily::appleSilicon, 63, false}, q4, arm(63), armLarge},
        {{ChipFamily::appleSilicon, 64, false}, e4, arm(64), armHuge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.profile.chipFamily) << " " << c.profile.memoryGigabytes
                                          << " GB, low power " << c.profile.isLowPowerModeEnabled);
        EXPECT_EQ(RuntimeModelRecommendation::recommended(c.profile),
                  (RuntimeModelRecommendation{c.filename, c.title, c.reason}));
    }
}

TEST(RuntimeModelRecommendationTest, PreferredOrderPutsTheRecommendedModelFirst)
{
    EXPECT_EQ(preferredModelOrder({ChipFamily::appleSilicon, 128, true}), (std::vector{q08, q2, q4, e2, e4}));
    EXPECT_EQ(preferredModelOrder({ChipFamily::appleSilicon, 16, false}), (std::vector{q2, q08, q4, e2, e4}));
    EXPECT_EQ(preferredModelOrder({ChipFamily::appleSilicon, 32, false}), (std::vector{q4, q2, q08, e2, e4}));
    EXPECT_EQ(preferredModelOrder({ChipFamily::appleSilicon, 64, false}), (std::vector{e4, q2, q08, q4, e2}));
}

TEST(RecommendedConfigurationTest, SizesFollowTheMachineAndThePowerModes)
{
    struct Case {
        const char* name;
        RuntimeHardwareProfile profile;
        int64_t processors;
        std::optional<bool> lowPowerOverride;
        bool ultraLight;
        int32_t context;
        int32_t batch;
        int32_t threads;
    };
    const Case cases[] = {
        {"8 GB Apple Silicon", {ChipFamily::appleSilicon, 8, false}, 8, std::nullopt, false, 1024, 128, 4},
        {"ultra-light wins over 128 GB", {ChipFamily::appleSilicon, 128, false}, 16, std::nullopt, true, 768, 64, 2},
        {"ultra-light on 8 GB", {ChipFamily::appleSilicon, 8, false}, 16, std::nullopt, true, 768, 64, 2},
        {"system low power", {ChipFamily::appleSilicon, 32, true}, 10, std::nullopt, false, 1536, 256, 2},
        {"override off in Low Power Mode", {ChipFamily::appleSilicon, 32, true}, 10, false, false, 4096, 512, 6},
        {"override on", {ChipFamily::intel, 16, false}, 8, true, false, 1536, 256, 2},
        {"low power below 9 GB", {ChipFamily::intel, 8, true}, 8, std::nullopt, false, 1024, 128, 2},
        {"4-core Intel 16 GB: one core stays free",
         {ChipFamily::intel, 16, false},
         4,
         std::nullopt,
         false,
         2048,
         512,
         3},
        {"2-core machine: one thread", {ChipFamily::unidentified, 8, false}, 2, std::nullopt, false, 1024, 128, 1},
        {"2 cores in low power", {ChipFamily::unidentified, 16, true}, 2, std::nullopt, false, 1536, 256, 1},
        {"5 cores: the unidentified limit",
         {ChipFamily::unidentified, 16, false},
         5,
         std::nullopt,
         false,
         2048,
         512,
         4},
        {"12-core Intel 16 GB", {ChipFamily::intel, 16, false}, 12, std::nullopt, false, 2048, 512, 6},
        {"8-core Intel 8 GB", {ChipFamily::intel, 8, false}, 8, std::nullopt, false, 1024, 128, 3},
        {"10-core Apple Silicon 16 GB", {ChipFamily::appleSilicon, 16, false}, 10, std::nullopt, false, 4096, 512, 4},
        {"10-core Apple Silicon 32 GB", {ChipFamily::appleSilicon, 32, false}, 10, std::nullopt, false, 4096, 512, 6},
        {"unidentified 16 GB", {ChipFamily::unidentified, 16, false}, 12, std::nullopt, false, 2048, 512, 4},
        {"one processor", {ChipFamily::appleSilicon, 32, false}, 1, std::nullopt, false, 4096, 512, 1},
        {"no processor count", {ChipFamily::appleSilicon, 32, false}, 0, std::nullopt, true, 768, 64, 1},
        {"negative processor count", {ChipFamily::intel, 16, false}, -3, std::nullopt, false, 2048, 512, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto configuration =
            LlamaRuntimeConfiguration::recommended(c.profile, c.processors, c.lowPowerOverride, c.ultraLight);
        EXPECT_EQ(configuration.contextWindowTokens, c.context);
        EXPECT_EQ(recommendedContextWindowTokens(c.profile, c.lowPowerOverride, c.ultraLight), c.context);
        EXPECT_EQ(configuration.batchSize, c.batch);
        EXPECT_EQ(configuration.threadCount, c.threads);
        EXPECT_EQ(configuration.gpuLayerCount, -1);
        EXPECT_EQ(configuration.runtimeDirectoryPath, std::nullopt);
        EXPECT_EQ(configuration.preferredModelNames, preferredModelOrder(c.profile));
    }
}

TEST(RecommendedConfigurationTest, ReadsTheInstalledMachineAndKeepsTheSystemOrderUnderAnOverride)
{
    platform::ScriptedHardwareInfo hardware(
        {.physicalMemory = 32 * kGiB, .activeProcessorCount = 10, .chipFamily = ChipFamily::appleSilicon});
    platform::ScriptedPowerState power;
    power.setLowPowerModeEnabled(true);
    const platform::HardwareInfo::Install installHardware(hardware);
    const platform::PowerState::Install installPower(power);

    const auto overridden = LlamaRuntimeConfiguration::recommended(false, false);
    EXPECT_EQ(overridden.contextWindowTokens, 4096);
    EXPECT_EQ(overridden.batchSize, 512);
    EXPECT_EQ(overridden.threadCount, 6);
    // The preferred order follows the system's Low Power Mode, not the override.
    EXPECT_EQ(overridden.preferredModelNames, (std::vector{q08, q2, q4, e2, e4}));

    const auto system = LlamaRuntimeConfiguration::recommended();
    EXPECT_EQ(system.contextWindowTokens, 1536);
    EXPECT_EQ(system.batchSize, 256);
    EXPECT_EQ(system.threadCount, 2);
}

TEST(PowerConditionDescriptionTest, FirstMatchingConditionGivesTheSentence)
{
    struct Case {
        PowerConditionSnapshot snapshot;
        std::optional<std::string> sentence;
    };
    const Case cases[] = {
        {{true, ThermalState::critical, true, 37}, "The power saver profile is active."},
        {{false, ThermalState::serious, true, 37}, "This computer is under thermal pressure."},
        {{false, ThermalState::critical, false, std::nullopt}, "This computer is under thermal pressure."},
        {{false, ThermalState::fair, false, 80}, std::nullopt},
        {{false, ThermalState::nominal, false, std::nullopt}, std::nullopt},
        {{false, ThermalState::fair, true, 37}, "This computer is running on battery power at 37%."},
        {{false, ThermalState::nominal, true, 100}, "This computer is running on battery power at 100%."},
        {{false, ThermalState::nominal, true, 0}, "This computer is running on battery power at 0%."},
        {{false, ThermalState::nominal, true, std::nullopt}, "This computer is running on battery power."},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(powerConditionDescription(cases[i].snapshot), cases[i].sentence) << "case " << i;
    }
}

}  // namespace
}  // namespace quillora
