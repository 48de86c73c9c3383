#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
};

}  // namespace quillora
