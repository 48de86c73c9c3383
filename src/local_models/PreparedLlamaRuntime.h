#pragma once

#include <cstdint>
#include <string>

#include "local_models/ResolvedLlamaRuntime.h"

namespace quillora {

// What the runtime core loaded and the parameters of every evaluation context it creates.
struct PreparedLlamaRuntime {
    ResolvedLlamaRuntime resolvedRuntime;
    // n_ctx of every evaluation context.
    int64_t contextWindowTokens = 0;
    // Logical and physical batch size of every context, and the chunk of prompt evaluation.
    int64_t batchSize = 0;
    // Threads for generation and for batch processing; at least 1.
    int64_t threadCount = 1;
    // Layers offloaded to the GPU; negative means all of them.
    int64_t gpuLayerCount = 0;
    // Names the in-process llama.cpp backend; the same for every load.
    std::string backendName;

    bool operator==(const PreparedLlamaRuntime&) const = default;
};

}  // namespace quillora
