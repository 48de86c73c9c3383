#pragma once

// Values of the local runtime that tests and benchmarks share.

#include "local_models/LlamaGenerationOptions.h"
#include "local_models/LlamaRuntimeConfiguration.h"
#include "local_models/ResolvedLlamaRuntime.h"

#include <filesystem>
#include <string>
#include <utility>

namespace quillora::testing {

inline ResolvedLlamaRuntime resolvedRuntime(const std::filesystem::path& model, std::string displayName = "Test Model")
{
    return {model.parent_path(), model, std::move(displayName)};
}

inline LlamaRuntimeConfiguration testConfiguration()
{
    LlamaRuntimeConfiguration configuration;
    configuration.contextWindowTokens = 256;
    configuration.batchSize = 8;
    configuration.threadCount = 1;
    configuration.gpuLayerCount = 0;
    return configuration;
}

// The sampling settings of an ordinary suggestion.
inline LlamaGenerationOptions testOptions()
{
    LlamaGenerationOptions options;
    options.sampling.maxPredictionTokens = 8;
    options.sampling.temperature = 0.2;
    options.sampling.topK = 40;
    options.sampling.topP = 0.95;
    options.sampling.minP = 0.05;
    options.sampling.repetitionPenalty = 1.05;
    return options;
}

}  // namespace quillora::testing
