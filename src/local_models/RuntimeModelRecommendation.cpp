#include "local_models/RuntimeModelRecommendation.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace quillora {

namespace {

using platform::ChipFamily;

constexpr std::string_view kQwen0_8B = "Qwen3.5-0.8B-Base.i1-Q6_K.gguf";
constexpr std::string_view kQwen2B = "Qwen3.5-2B-Base.i1-Q4_K_M.gguf";
constexpr std::string_view kQwen4B = "Qwen3.5-4B-Base.i1-Q4_K_M.gguf";
constexpr std::string_view kGemmaE2B = "gemma-4-E2B.i1-Q6_K.gguf";
constexpr std::string_view kGemmaE4B = "gemma-4-E4B.i1-Q4_K_M.gguf";

RuntimeModelRecommendation make(std::string_view filename, std::string_view title, std::string_view reason)
{
    return {std::string(filename), std::string(title), std::string(reason)};
}

// "Recommended for this 16 GB x86-64 computer": the machine as its profile reads it.
std::string machineTitle(const RuntimeHardwareProfile& profile, std::string_view family)
{
    return "Recommended for this " + std::to_string(profile.memoryGigabytes) + " GB " + std::string(family) +
           " computer";
}

}  // namespace

RuntimeModelRecommendation RuntimeModelRecommendation::recommended(const RuntimeHardwareProfile& profile)
{
    const int64_t memory = profile.memoryGigabytes;
    if (profile.isLowPowerModeEnabled) {
        return make(kQwen0_8B, "Recommended for low power",
                    "The power saver profile is active, so Quillora recommends the smallest fast model.");
    }
    switch (profile.chipFamily) {
    case ChipFamily::intel: {
        const std::string title = machineTitle(profile, "x86-64");
        if (memory < 9) {
            return make(kQwen0_8B, title,
                        "Best fit for x86-64 computers with limited memory and the lowest latency target.");
        }
        return make(kQwen2B, title,
                    "A stronger fast model while staying practical for x86-64 memory and battery limits.");
    }
    case ChipFamily::unidentified:
        return make(kQwen2B, "Recommended default", "Safe fast default when Quillora cannot identify the chip family.");
    case ChipFamily::appleSilicon: break;
    }
    const std::string title = machineTitle(profile, "ARM64");
    if (memory < 9) {
        return make(kQwen0_8B, title,
                    "Best fit for low-memory ARM64 computers; larger models remain available when quality matters "
                    "more than RAM.");
    }
    if (memory < 24) {
        return make(kQwen2B, title, "Balanced quality and speed for everyday autocomplete on ARM64.");
    }
    if (memory < 64) {
        return make(kQwen4B, title,
                    "This computer has enough headroom for the quality model without making it the pro default.");
    }
    return make(kGemmaE4B, title,
                "This computer has enough memory for a stronger quality model while keeping the largest local models "
                "opt-in.");
}

std::vector<std::string> preferredModelOrder(const RuntimeHardwareProfile& profile)
{
    constexpr std::array<std::string_view, 5> fallbackOrder{kQwen2B, kQwen0_8B, kQwen4B, kGemmaE2B, kGemmaE4B};
    std::vector<std::string> order{RuntimeModelRecommendation::recommended(profile).filename};
    for (const std::string_view name : fallbackOrder) {
        if (name != order.front()) {
            order.emplace_back(name);
        }
    }
    return order;
}

}  // namespace quillora
