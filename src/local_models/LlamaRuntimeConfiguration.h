#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_models/RuntimeHardwareProfile.h"

namespace quillora {

// How the local model runtime is set up.
struct LlamaRuntimeConfiguration {
    // A folder chosen to hold the runtime and its model files; none (or empty) means the
    // default folder under the user's application data folder.
    std::optional<std::string> runtimeDirectoryPath;
    // Model file names in order of preference: installed models with these names are listed
    // first, in this order.
    std::vector<std::string> preferredModelNames;
    int32_t contextWindowTokens = 0;
    // The context's logical and physical batch size, also the chunk of prompt evaluation.
    int32_t batchSize = 0;
    // Threads for generation and for batch processing.
    int32_t threadCount = 0;
    // Model layers offloaded to the GPU; -1 offloads all of them.
    int32_t gpuLayerCount = 0;

    bool operator==(const LlamaRuntimeConfiguration&) const = default;

    // The configuration recommended for this machine. Low power means the override when one
    // is given (the application's own low-power setting), else the system's Low Power Mode;
    // ultra-light shrinks the runtime further. No runtime folder is chosen, and every layer
    // is offloaded to the GPU.
    static LlamaRuntimeConfiguration recommended(std::optional<bool> lowPowerOverride = std::nullopt,
                                                 bool ultraLight = false);
    // The same for given machine facts.
    static LlamaRuntimeConfiguration recommended(const RuntimeHardwareProfile& profile, int64_t activeProcessorCount,
                                                 std::optional<bool> lowPowerOverride, bool ultraLight);
};

// The context window for a machine: 768 tokens ultra-light, 1024 below 9 GB of memory, 1536
// in low power (the override when given, else the profile's Low Power Mode), 4096 on Apple
// Silicon, 2048 otherwise.
int32_t recommendedContextWindowTokens(const RuntimeHardwareProfile& profile, std::optional<bool> lowPowerOverride,
                                       bool ultraLight);

}  // namespace quillora
