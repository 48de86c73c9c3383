#pragma once

// Shared set-up of the runtime core tests: a core over recording llama.cpp calls with one of
// the shared test models loaded.

#include "local_models/LlamaRuntimeCore.h"
#include "local_models/LlamaRuntimeError.h"
#include "support/RecordingLlamaApi.h"
#include "support/RuntimeTestValues.h"
#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::testing {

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
