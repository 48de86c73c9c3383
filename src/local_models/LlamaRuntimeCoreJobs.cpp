#include "local_models/LlamaRuntimeCoreJobs.h"

#include "foundation/DebugLog.h"
#include "local_models/LlamaRuntimeError.h"
#include "local_models/RuntimeDebugLog.h"

#include <chrono>
#include <cstdio>

namespace quillora {

using foundation::Task;

namespace {

// The tokenizer's refusal of a text that has no tokens; such a text counts 0.
constexpr std::string_view noTokensMessage = "Tokenization returned no prompt tokens.";

}  // namespace

LlamaRuntimeCoreJobs::LlamaRuntimeCoreJobs(std::shared_ptr<LlamaApi> api)
    : state_(std::make_shared<State>(std::move(api)))
{
}

template <class Operation, class... Arguments>
auto LlamaRuntimeCoreJobs::perform(std::shared_ptr<State> state, Operation operation, Arguments... arguments)
    -> Task<std::invoke_result_t<Operation&, LlamaRuntimeCore&, Arguments&...>>
{
    co_return co_await state->core.perform(std::move(operation), std::move(arguments)...);
}

void LlamaRuntimeCoreJobs::unloadIfReached(State& state, uint64_t epoch) noexcept
{
    if (unloadReachesLoadedModel(state.loadedEpoch, epoch)) {
        state.core.unload();
        state.loadedEpoch.reset();
    }
}

Task<PreparedLlamaRuntime> LlamaRuntimeCoreJobs::load(ResolvedLlamaRuntime runtime,
                                                      LlamaRuntimeConfiguration configuration, uint64_t epoch)
{
    State* const state = state_.get();
    auto loadRecordingEpoch = [state, epoch](LlamaRuntimeCore& core, const ResolvedLlamaRuntime& resolved,
                                             const LlamaRuntimeConfiguration& sizes) {
        try {
            PreparedLlamaRuntime prepared = core.load(resolved, sizes);
            state->loadedEpoch = epoch;
            return prepared;
        } catch (...) {
            // A failed load of another file has unloaded the model it was to replace.
            if (!core.preparedRuntime()) {
                state->loadedEpoch.reset();
            }
            throw;
        }
    };
    return perform(state_, std::move(loadRecordingEpoch), std::move(runtime), std::move(configuration));
}

Task<void> LlamaRuntimeCoreJobs::unload(uint64_t epoch)
{
    State* const state = state_.get();
    return perform(state_, [state, epoch](LlamaRuntimeCore&) { unloadIfReached(*state, epoch); });
}

void LlamaRuntimeCoreJobs::submitUnload(uint64_t epoch, std::function<void()> completion)
{
    state_->core.executor().submit([state = state_.get(), epoch, completion = std::move(completion)] {
        unloadIfReached(*state, epoch);
        if (completion) {
            completion();
        }
    });
}

Task<std::string> LlamaRuntimeCoreJobs::generate(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                                 LlamaGenerationOptions options, PartialTextCallback onPartial)
{
    // In a debug run, how long the generation waited for the core's thread (still busy with
    // earlier work) and how long it ran there.
    const auto submitted = std::chrono::steady_clock::now();
    auto timedGeneration = [submitted](LlamaRuntimeCore& core, const std::string& text, std::optional<int64_t> reusable,
                                       const LlamaGenerationOptions& generation, const PartialTextCallback& partial) {
        const auto started = std::chrono::steady_clock::now();
        const auto log = [](const char* stage, std::chrono::steady_clock::duration duration) {
            if (foundation::isDebugLogEnabled()) {
                char line[64];
                std::snprintf(line, sizeof line, "[Latency] %s %.2fms", stage,
                              std::chrono::duration<double, std::milli>(duration).count());
                writeRuntimeDebugLine(line);
            }
        };
        log("engineWait", started - submitted);
        std::string continuation = core.generate(text, reusable, generation, partial);
        log("generation", std::chrono::steady_clock::now() - started);
        return continuation;
    };
    return perform(state_, std::move(timedGeneration), std::move(prompt), reusablePromptBytes, std::move(options),
                   std::move(onPartial));
}

Task<std::string> LlamaRuntimeCoreJobs::generateInFreshContext(std::string prompt, LlamaGenerationOptions options)
{
    return perform(state_, &LlamaRuntimeCore::generateInFreshContext, std::move(prompt), std::move(options));
}

Task<void> LlamaRuntimeCoreJobs::prefill(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                         LlamaGenerationOptions options)
{
    return perform(state_, &LlamaRuntimeCore::prefill, std::move(prompt), reusablePromptBytes, std::move(options));
}

Task<void> LlamaRuntimeCoreJobs::clearPromptCache() { return perform(state_, &LlamaRuntimeCore::clearPromptCache); }

Task<std::optional<int64_t>> LlamaRuntimeCoreJobs::tokenCount(std::string text)
{
    return countTokens(state_, std::move(text));
}

Task<std::optional<int64_t>> LlamaRuntimeCoreJobs::countTokens(std::shared_ptr<State> state, std::string text)
{
    auto count = [core = &state->core, counted = std::move(text)]() -> std::optional<int64_t> {
        try {
            return core->tokenCountAlongside(counted);
        } catch (const LlamaRuntimeError& error) {
            if (error.message() == noTokensMessage) {
                return 0;
            }
            return std::nullopt;
        }
    };
    co_return co_await state->counting.perform(std::move(count));
}

Task<void> LlamaRuntimeCoreJobs::bindLoadedModelProfile()
{
    return perform(state_, &LlamaRuntimeCore::bindLoadedModelProfile);
}

Task<std::vector<LlamaRuntimeCoreOperating::BranchSummary>> LlamaRuntimeCoreJobs::takeConstrainedBranchSummaries()
{
    return perform(state_, &LlamaRuntimeCore::takeConstrainedBranchSummaries);
}

}  // namespace quillora
