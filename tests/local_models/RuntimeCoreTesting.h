#pragma once

// Shared set-up of the runtime core tests: a core over recording llama.cpp calls with one of
// the shared test models loaded.

#include "local_models/LlamaRuntimeCore.h"
#include "local_models/LlamaRuntimeError.h"
#include "support/RecordingLlamaApi.h"
#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
    options.maxPredictionTokens = 8;
    options.temperature = 0.2;
    options.topK = 40;
    options.topP = 0.95;
    options.minP = 0.05;
    options.repetitionPenalty = 1.05;
    return options;
}

// A core over recording llama.cpp calls with a shared test model loaded ("llama-spm" adds a
// begin-of-sequence token and has no fill-in-the-middle tokens; "starcoder" is the other way
// round).
struct LoadedCore {
    explicit LoadedCore(std::string_view tokenizer = "llama-spm",
                        const LlamaRuntimeConfiguration& configuration = testConfiguration())
    {
        core.load(resolvedRuntime(sharedTestModel(tokenizer)), configuration);
    }

    std::shared_ptr<RecordingLlamaApi> api = std::make_shared<RecordingLlamaApi>();
    LlamaRuntimeCore core{api};
};

// The LlamaRuntimeError that `operation` throws; a test failure when it throws none.
template <class F>
LlamaRuntimeError runtimeErrorOf(F&& operation)
{
    try {
        operation();
    } catch (const LlamaRuntimeError& error) {
        return error;
    }
    ADD_FAILURE() << "no LlamaRuntimeError was thrown";
    return LlamaRuntimeError::generationFailed("<none>");
}

} // namespace quillora::testing
