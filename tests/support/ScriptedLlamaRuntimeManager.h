#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "local_models/LlamaRuntimeManaging.h"

namespace quillora::testing {

// A runtime manager for tests of the local engine. A generation writes scripted texts on a
// worker thread of its own, as the runtime does on its executor: each text is the whole text
// so far and goes to the partial-text callback (when given) until the callback answers false;
// the generation then returns the last text written. The worker can pause before chosen
// texts until the test resumes it, and sees the caller's cancellation before each text (it
// then throws LlamaRuntimeError::cancelled, as the manager does). Calls are recorded in
// order, as is whether the runtime holds a prompt cache: a generation or a prefill that
// succeeds fills it, a discard frees it.
class ScriptedLlamaRuntimeManager final : public LlamaRuntimeManaging {
public:
    enum class Operation {
        generate,
        prefill,
        discardPromptCache,
        takeConstrainedBranchSummaries,
        tokenCount,
        generateStandalone,
        cancelSpeculativePrefill,
    };

    struct Call {
        Operation operation = Operation::generate;
        std::string prompt;
        std::optional<int64_t> reusablePromptBytes;
        LlamaGenerationOptions options;
        // A generation with a partial-text callback.
        bool streams = false;
    };

    ScriptedLlamaRuntimeManager();
    ~ScriptedLlamaRuntimeManager() override;
    ScriptedLlamaRuntimeManager(const ScriptedLlamaRuntimeManager&) = delete;
    ScriptedLlamaRuntimeManager& operator=(const ScriptedLlamaRuntimeManager&) = delete;

    // --- Script ------------------------------------------------------------------------------

    // The texts of the following generations; by default the one text " suggestion".
    void writeTexts(std::vector<std::string> texts);
    // The next generation (after writing its texts), prefill (answering false) or discard
    // fails with `error`.
    void failNextOperationWith(std::exception_ptr error);
    // Generations wait before writing the texts at these indices until resume() (the
    // cancellation check follows the wait).
    void pauseBeforeTexts(std::set<size_t> indices);
    void resume();
    // What prefills answer (true by default).
    void answerPrefills(bool succeeds);
    // What the next takeConstrainedBranchSummaries gives; it then gives none again.
    void leaveBranchSummaries(std::vector<BranchSummary> summaries);
    // Runs on the main thread as each call is received, before anything else happens.
    void onCall(std::function<void(const Call&)> observer);

    // --- Observations --------------------------------------------------------------------------

    std::vector<Call> calls() const;
    std::vector<Operation> operations() const;
    // The partial-text callback's answers so far, over all generations, in order.
    std::vector<bool> answers() const;
    // Block the calling thread (never the worker) until the callback has answered `count`
    // texts in all, until the worker waits at a pause, or until `count` generations have
    // ended on the worker (returned or thrown); false when the wait took too long.
    bool waitForAnswers(size_t count) const;
    bool waitUntilPaused() const;
    bool waitForEndedGenerations(size_t count) const;
    // The partial-text callback of the last streaming generation, kept after it ended.
    PartialTextCallback lastPartialCallback() const;
    bool holdsPromptCache() const;

    // --- LlamaRuntimeManaging --------------------------------------------------------------------

    foundation::Task<std::string> generate(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                           LlamaGenerationOptions options, PartialTextCallback onPartial) override;
    foundation::Task<bool> prefill(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                   LlamaGenerationOptions options) override;
    foundation::Task<void> discardPromptCache() override;
    foundation::Task<std::vector<BranchSummary>> takeConstrainedBranchSummaries() override;
    foundation::Task<std::optional<int64_t>> tokenCount(std::string text) override;
    foundation::Task<std::string> generateStandalone(std::string prompt, int64_t maxPredictionTokens,
                                                     double temperature) override;
    foundation::Task<void> cancelSpeculativePrefill() override;

private:
    struct State;

    static foundation::Task<std::string> runGenerate(std::shared_ptr<State> state, Call call,
                                                     PartialTextCallback onPartial);
    static foundation::Task<bool> runPrefill(std::shared_ptr<State> state, Call call);
    static foundation::Task<void> runDiscard(std::shared_ptr<State> state);
    static foundation::Task<std::vector<BranchSummary>> runTake(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

}  // namespace quillora::testing
