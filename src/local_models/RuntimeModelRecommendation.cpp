#include "local_models/RuntimeModelRecommendation.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quillora {

namespace {

using platform::ChipFamily;

constexpr std::string_view kQwen0_8B = "Qwen3.5-0.8B-Base.i1-Q6_K.gguf";
constexpr std::string_view kQwen2B = "Qwen3.5-2B-Base.i1-Q4_K_M.gguf";
constexpr std::string_view kQwen4B = "Qwen3.5-4B-Base.i1-Q4_K_M.gguf";
constexpr std::string_view kGemmaE2B = "gemma-4-E2B.i1-Q6_K.gguf";
constexpr std::string_view kGemmaE4B = "gemma-4-E4B.i1-Q4_K_M.gguf";

constexpr std::string_view kAppleSiliconTitle = "Recommended for this Apple Silicon Mac";
constexpr std::string_view kIntelTitle = "Recommended for this Intel Mac";

RuntimeModelRecommendation make(std::string_view filename, std::string_view title, std::string_view reason)
{
    return {std::string(filename), std::string(title), std::string(reason)};
}

}  // namespace

RuntimeModelRecommendation RuntimeModelRecommendation::recommended(const RuntimeHardwareProfile& profile)
{
    const int64_t memory = profile.memoryGigabytes;
    if (profile.isLowPowerModeEnabled) {
        return make(kQwen0_8B, "Recommended for low power",
                    "macOS Low Power Mode is active, so Quillora recommends the smallest fast model.");
    }
    switch (profile.chipFamily) {
    case ChipFamily::intel:
        if (memory < 9) {
            return make(kQwen0_8B, kIntelTitle,
                        "Best fit for Intel Macs with limited memory and the lowest latency target.");
        }
        return make(kQwen2B, kIntelTitle,
                    "A stronger fast model while staying practical for Intel memory and battery limits.");
    case ChipFamily::unidentified:
        return make(kQwen2B, "Recommended default", "Safe fast default when Quillora cannot identify the chip family.");
    case ChipFamily::appleSilicon: break;
    }
    if (memory < 9) {
        return make(kQwen0_8B, "Recommended for this 8 GB Mac",
                    "Best fit for low-memory Apple Silicon Macs; larger models remain available when quality matters "
                    "more than RAM.");
    }
    if (memory < 24) {
        return make(kQwen2B, kAppleSiliconTitle,
                    "Balanced quality and speed for everyday autocomplete on Apple Silicon.");
    }
    if (memory < 64) {
        return make(kQwen4B, kAppleSiliconTitle,
                    "This Mac has enough headroom for the quality model without making it the pro default.");
    }
    return make(kGemmaE4B, kAppleSiliconTitle,
                "This Mac has enough memory for a stronger quality model while keeping the largest local models "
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
