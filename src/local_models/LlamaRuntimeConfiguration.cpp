#include "local_models/LlamaRuntimeConfiguration.h"

#include <algorithm>

#include "local_models/RuntimeModelRecommendation.h"

namespace quillora {

namespace {

using platform::ChipFamily;

int32_t recommendedBatchSize(const RuntimeHardwareProfile& profile, bool lowPower, bool ultraLight)
{
    if (ultraLight) {
        return 64;
    }
    if (profile.memoryGigabytes < 9) {
        return 128;
    }
    return lowPower ? 256 : 512;
}

int32_t recommendedThreadCount(const RuntimeHardwareProfile& profile, int64_t activeProcessorCount, bool lowPower,
                               bool ultraLight)
{
    if (activeProcessorCount <= 0) {
        return 1;
    }
    // One processor stays free for the application the user types into and for the program's
    // main thread. llama.cpp's threads wait for each other by spinning at every step, so when one
    // of them loses its processor to the user's application all the others stall with it: on two
    // busy processors a generation of the small model took 155-240 ms at the median with two
    // threads and 22-35 ms with one.
    const int64_t spare = std::max<int64_t>(activeProcessorCount - 1, 1);
    int64_t limit = 4;
    if (ultraLight || lowPower) {
        limit = 2;
    } else if (profile.chipFamily == ChipFamily::intel) {
        limit = profile.memoryGigabytes < 9 ? 3 : 6;
    } else if (profile.chipFamily == ChipFamily::appleSilicon) {
        limit = profile.memoryGigabytes < 24 ? 4 : 6;
    }
    return static_cast<int32_t>(std::min(spare, limit));
}

}  // namespace

int32_t recommendedContextWindowTokens(const RuntimeHardwareProfile& profile, std::optional<bool> lowPowerOverride,
                                       bool ultraLight)
{
    if (ultraLight) {
        return 768;
    }
    if (profile.memoryGigabytes < 9) {
        return 1024;
    }
    if (lowPowerOverride.value_or(profile.isLowPowerModeEnabled)) {
        return 1536;
    }
    return profile.chipFamily == ChipFamily::appleSilicon ? 4096 : 2048;
}

LlamaRuntimeConfiguration LlamaRuntimeConfiguration::recommended(std::optional<bool> lowPowerOverride, bool ultraLight)
{
    return recommended(RuntimeHardwareProfile::current(), platform::HardwareInfo::shared().activeProcessorCount(),
                       lowPowerOverride, ultraLight);
}

LlamaRuntimeConfiguration LlamaRuntimeConfiguration::recommended(const RuntimeHardwareProfile& profile,
                                                                 int64_t activeProcessorCount,
                                                                 std::optional<bool> lowPowerOverride, bool ultraLight)
{
    const bool lowPower = lowPowerOverride.value_or(profile.isLowPowerModeEnabled);
    LlamaRuntimeConfiguration configuration;
    // The preferred order follows the system's Low Power Mode, never the override.
    configuration.preferredModelNames = preferredModelOrder(profile);
    configuration.contextWindowTokens = recommendedContextWindowTokens(profile, lowPowerOverride, ultraLight);
    configuration.batchSize = recommendedBatchSize(profile, lowPower, ultraLight);
    configuration.threadCount = recommendedThreadCount(profile, activeProcessorCount, lowPower, ultraLight);
    configuration.gpuLayerCount = -1;
    return configuration;
}

}  // namespace quillora
