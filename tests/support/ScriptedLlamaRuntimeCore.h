#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/CancellationToken.h"
#include "foundation/Task.h"
#include "local_models/LlamaRuntimeCoreOperating.h"

namespace quillora::testing {

// A runtime core for tests of the runtime manager: it records every job that reaches it, in
// submission order, and finishes each one only when the test says, in any order the test
// chooses; a job takes effect (a load gives the core its model, an unload frees it as the
// epoch rule allows) when it finishes. A task cancelled before its job reaches the core
// throws foundation::CancellationError and records nothing, as the real core drops the job.
// A generation or prefill whose task is cancelled while it waits ends at once with that
// error (they have cancellation points); the other jobs wait for the test.
//
// Finishing a job wakes its task on the main executor; the test then drains the executor.
class ScriptedLlamaRuntimeCore final : public LlamaRuntimeCoreOperating,
                                       public std::enable_shared_from_this<ScriptedLlamaRuntimeCore> {
public:
    enum class Operation {
        load,
        unload,
        generate,
        generateInFreshContext,
        prefill,
        clearPromptCache,
        tokenCount,
        bindLoadedModelProfile,
        takeConstrainedBranchSummaries,
    };

    struct Job {
        Operation operation = Operation::load;
        // Of a load or an unload.
        uint64_t epoch = 0;
        ResolvedLlamaRuntime runtime;
        LlamaRuntimeConfiguration configuration;
        // The prompt, or the text to count.
        std::string text;
        std::optional<int64_t> reusablePromptBytes;
        LlamaGenerationOptions options;
        PartialTextCallback onPartial;
        // An unload submitted from plain code (shutdown) instead of a task.
        bool submitted = false;

        bool isFinished() const { return finished; }
        bool isCancelled() const { return cancellation.isCancelled(); }

        // Kept by the core.
        bool finished = false;
        std::exception_ptr error;
        foundation::CancellationToken cancellation;
        foundation::CancellationRegistration cancellationHandler;
        foundation::detail::Wakeup wakeup;
        std::function<void()> completion;
        PreparedLlamaRuntime prepared;
        std::string generated;
        std::optional<int64_t> count;
        std::vector<BranchSummary> summaries;
    };

    static std::shared_ptr<ScriptedLlamaRuntimeCore> create();

    // Every job that reached the core, in submission order.
    const std::vector<std::shared_ptr<Job>>& jobs() const { return jobs_; }
    std::vector<Operation> operations() const;
    // The oldest unfinished job (of that operation); null when there is none.
    std::shared_ptr<Job> pending() const;
    std::shared_ptr<Job> pending(Operation operation) const;

    // Finishes the job with the answers below (a load: the runtime it was asked for).
    void finish(Job& job);
    void fail(Job& job, std::exception_ptr error);
    // The same for the oldest unfinished job of that operation, which must exist.
    Job& finish(Operation operation);
    Job& fail(Operation operation, std::exception_ptr error);

    // What finished jobs answer.
    std::string generatedText;
    std::optional<int64_t> tokenCountAnswer;
    std::vector<BranchSummary> branchSummaries;
    std::string backendName = "scripted backend";

    // The model the core holds and the epoch of the load that gave it.
    const std::optional<PreparedLlamaRuntime>& loadedRuntime() const { return loadedRuntime_; }
    std::optional<uint64_t> loadedEpoch() const { return loadedEpoch_; }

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
    ScriptedLlamaRuntimeCore() = default;

    // Records the job when the task's body starts and suspends until the test finishes it.
    template <class T>
    static foundation::Task<T> run(std::shared_ptr<ScriptedLlamaRuntimeCore> core, std::shared_ptr<Job> job);
    void settle(Job& job);

    std::vector<std::shared_ptr<Job>> jobs_;
    std::optional<PreparedLlamaRuntime> loadedRuntime_;
    std::optional<uint64_t> loadedEpoch_;
};

}  // namespace quillora::testing
