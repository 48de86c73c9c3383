#pragma once

// Shared set-up of the runtime core tests: a core over recording llama.cpp calls with one of
// the shared test models loaded.

#include <concepts>

#include "local_models/LlamaRuntimeCore.h"
#include "local_models/LlamaRuntimeError.h"
#include "platform/sim/ScriptedHardwareInfo.h"
#include "platform/sim/ScriptedPowerState.h"
#include "support/RecordingLlamaApi.h"
#include "support/RuntimeTestValues.h"
#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::testing {

// The machine the cores run on: an Intel machine with 16 GiB on mains power, installed for the
// core's lifetime (the beam evaluation narrows its batches on Intel processors).
struct ScriptedMachine {
    platform::ScriptedHardwareInfo hardware{{.chipFamily = platform::ChipFamily::intel}};
    platform::ScriptedPowerState power;
    platform::HardwareInfo::Install installHardware{hardware};
    platform::PowerState::Install installPower{power};
};

// A core over recording llama.cpp calls with a shared test model loaded ("llama-spm" adds a
// begin-of-sequence token and has no fill-in-the-middle tokens; "starcoder" is the other way
// round).
struct LoadedCore {
    explicit LoadedCore(std::string_view tokenizer = "llama-spm",
                        const LlamaRuntimeConfiguration& configuration = testConfiguration())
    {
        core.load(resolvedRuntime(sharedTestModel(tokenizer)), configuration);
    }

    ScriptedMachine machine;
    std::shared_ptr<RecordingLlamaApi> api = std::make_shared<RecordingLlamaApi>();
    // The processors the core is told are idle as a generation starts; none: not known, so the
    // configured thread count holds whatever the machine running the test is doing.
    std::optional<int64_t> idleProcessors;
    LlamaRuntimeCore core{api, [this] { return idleProcessors; }};
};

// A core with a copy of a shared test model loaded from a folder of its own, under the given
// file name, so that files written beside the model (its autocomplete profile) stay private
// to the test.
struct CoreWithPrivateModel {
    explicit CoreWithPrivateModel(std::string_view fileName = "tiny-test-model.gguf",
                                  std::string_view tokenizer = "llama-spm")
        : modelURL(folder / fileName)
    {
        std::filesystem::copy_file(sharedTestModel(tokenizer), modelURL);
        core.load(resolvedRuntime(modelURL), testConfiguration());
    }

    TemporaryDirectory folder;
    std::filesystem::path modelURL;
    ScriptedMachine machine;
    std::shared_ptr<RecordingLlamaApi> api = std::make_shared<RecordingLlamaApi>();
    // The processors the core is told are idle as a generation starts; none: not known, so the
    // configured thread count holds whatever the machine running the test is doing.
    std::optional<int64_t> idleProcessors;
    LlamaRuntimeCore core{api, [this] { return idleProcessors; }};
};

// Steers the loaded model to continue with `script`: after every decode that asks for logits,
// the next scripted token gets a logit far above all others; past the end of the script the
// end-of-sequence token does. Each text is tokenized on its own, without special tokens.
inline void scriptContinuation(LoadedCore& loaded, const std::vector<std::string>& script)
{
    const llama_vocab* vocabulary = loaded.core.vocabulary();
    std::vector<llama_token> tokens;
    for (const std::string& piece : script) {
        const std::vector<int32_t> pieceTokens = LlamaRuntimeCore::tokenize(piece, vocabulary, false, false);
        tokens.insert(tokens.end(), pieceTokens.begin(), pieceTokens.end());
    }
    tokens.push_back(llama_vocab_eos(vocabulary));
    loaded.api->afterDecode = [tokens, next = size_t{0}](llama_context* context,
                                                         const RecordingLlamaApi::Decode& decode) mutable {
        if (!decode.logitPositions.empty()) {
            llama_get_logits_ith(context, -1)[tokens[std::min(next++, tokens.size() - 1)]] = 1e4f;
        }
    };
}

// Options that always take the most likely token.
inline LlamaGenerationOptions greedyOptions(int64_t maxPredictionTokens = 16)
{
    LlamaGenerationOptions options = testOptions();
    options.sampling.temperature = 0;
    options.sampling.repetitionPenalty = 1.0;
    options.sampling.maxPredictionTokens = maxPredictionTokens;
    return options;
}

// The LlamaRuntimeError that `operation` throws; a test failure when it throws none.
template <class F>
requires std::invocable<F&> LlamaRuntimeError runtimeErrorOf(F&& operation)
{
    try {
        operation();
    } catch (const LlamaRuntimeError& error) {
        return error;
    }
    ADD_FAILURE() << "no LlamaRuntimeError was thrown";
    return LlamaRuntimeError::generationFailed("<none>");
}

}  // namespace quillora::testing
