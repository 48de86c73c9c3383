#pragma once

#include <memory>

#include "local_models/LlamaApi.h"
#include "local_models/LlamaRuntimeCore.h"
#include "local_models/LlamaRuntimeCoreOperating.h"

namespace quillora {

// The real runtime core behind the runtime manager: every operation runs as one job on the
// core's serial executor through LlamaRuntimeCore::perform, and the epoch of the loaded
// model lives beside the core, touched only by those jobs.
class LlamaRuntimeCoreJobs final : public LlamaRuntimeCoreOperating {
public:
    explicit LlamaRuntimeCoreJobs(std::shared_ptr<LlamaApi> api = std::make_shared<LlamaApi>());

    // The core itself, for code that inspects it from a job of its executor (tests).
    LlamaRuntimeCore& core() { return state_->core; }

    foundation::Task<PreparedLlamaRuntime> load(ResolvedLlamaRuntime runtime, LlamaRuntimeConfiguration configuration,
                                                uint64_t epoch) override;
    foundation::Task<void> unload(uint64_t epoch) override;
    void submitUnload(uint64_t epoch, std::function<void()> completion) override;
    foundation::Task<std::string> generate(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                           LlamaGenerationOptions options, PartialTextCallback onPartial) override;
    foundation::Task<std::string> generateInFreshContext(std::string prompt, LlamaGenerationOptions options) override;
    foundation::Task<void> prefill(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                   LlamaGenerationOptions options) override;
    foundation::Task<void> clearPromptCache() override;
    foundation::Task<std::optional<int64_t>> tokenCount(std::string text) override;
    foundation::Task<void> bindLoadedModelProfile() override;
    foundation::Task<std::vector<BranchSummary>> takeConstrainedBranchSummaries() override;

private:
    // Shared with the tasks in flight; the jobs on the executors reach it by address only, so
    // it is never released on one of their threads. Destroyed from the last member up: the
    // counting executor ends first (a running count finishes), then the core ends its executor
    // (a running job finishes) before the epoch goes.
    struct State {
        explicit State(std::shared_ptr<LlamaApi> api) : core(std::move(api)) {}

        std::optional<uint64_t> loadedEpoch;
        LlamaRuntimeCore core;
        // Token counts, which a request being built waits for, run here rather than behind a
        // generation on the core's executor.
        foundation::SerialExecutor counting;
    };
    static foundation::Task<std::optional<int64_t>> countTokens(std::shared_ptr<State> state, std::string text);

    // The guarded unload, as a job body.
    static void unloadIfReached(State& state, uint64_t epoch) noexcept;
    // Runs `operation(core, arguments...)` as a job and gives its result; the frame holds the
    // state until the job has finished.
    template <class Operation, class... Arguments>
    static auto perform(std::shared_ptr<State> state, Operation operation, Arguments... arguments)
        -> foundation::Task<std::invoke_result_t<Operation&, LlamaRuntimeCore&, Arguments&...>>;

    std::shared_ptr<State> state_;
};

}  // namespace quillora
