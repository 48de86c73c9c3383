#include "support/ScriptedLlamaRuntimeManager.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "foundation/CancellationToken.h"
#include "foundation/SerialExecutor.h"
#include "local_models/LlamaRuntimeError.h"

namespace quillora::testing {

using foundation::Task;

namespace {

// Long enough for a loaded machine, short enough that a broken test ends.
constexpr auto waitLimit = std::chrono::seconds(30);

}  // namespace

struct ScriptedLlamaRuntimeManager::State {
    ~State()
    {
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        changed.notify_all();
    }

    // Main thread only.
    std::vector<Call> calls;
    std::function<void(const Call&)> observer;
    bool prefillSucceeds = true;
    std::vector<BranchSummary> branchSummaries;
    bool holdsPromptCache = false;

    // Shared with the worker.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> texts{" suggestion"};
    std::exception_ptr nextFailure;
    std::set<size_t> pauses;
    bool paused = false;
    bool resumeRequested = false;
    bool closing = false;
    std::vector<bool> answers;
    size_t endedGenerations = 0;
    PartialTextCallback lastPartialCallback;

    // Declared last, so that it ends (finishing a running job) before the rest goes.
    foundation::SerialExecutor worker;

    void record(const Call& call)
    {
        calls.push_back(call);
        if (observer) {
            observer(call);
        }
    }
    std::exception_ptr takeFailure()
    {
        std::lock_guard lock(mutex);
        return std::exchange(nextFailure, nullptr);
    }

    // The worker's side of one generation.
    std::string write(const PartialTextCallback& onPartial)
    {
        std::vector<std::string> script;
        std::set<size_t> pausesBefore;
        std::exception_ptr failure;
        {
            std::lock_guard lock(mutex);
            script = texts;
            pausesBefore = pauses;
            failure = std::exchange(nextFailure, nullptr);
        }
        std::string written;
        try {
            for (size_t index = 0; index < script.size(); ++index) {
                if (pausesBefore.contains(index)) {
                    std::unique_lock lock(mutex);
                    paused = true;
                    changed.notify_all();
                    changed.wait(lock, [this] { return resumeRequested || closing; });
                    paused = false;
                    resumeRequested = false;
                }
                if (foundation::isCurrentTaskCancelled()) {
                    throw LlamaRuntimeError::cancelled();
                }
                written = script[index];
                if (onPartial) {
                    const bool goesOn = onPartial(written);
                    {
                        std::lock_guard lock(mutex);
                        answers.push_back(goesOn);
                    }
                    changed.notify_all();
                    if (!goesOn) {
                        break;
                    }
                }
            }
            if (foundation::isCurrentTaskCancelled()) {
                throw LlamaRuntimeError::cancelled();
            }
        } catch (...) {
            endGeneration();
            throw;
        }
        endGeneration();
        if (failure) {
            std::rethrow_exception(failure);
        }
        return written;
    }

    void endGeneration()
    {
        {
            std::lock_guard lock(mutex);
            ++endedGenerations;
        }
        changed.notify_all();
    }
};

ScriptedLlamaRuntimeManager::ScriptedLlamaRuntimeManager() : state_(std::make_shared<State>()) {}

ScriptedLlamaRuntimeManager::~ScriptedLlamaRuntimeManager() = default;

void ScriptedLlamaRuntimeManager::writeTexts(std::vector<std::string> texts)
{
    std::lock_guard lock(state_->mutex);
    state_->texts = std::move(texts);
}

void ScriptedLlamaRuntimeManager::failNextOperationWith(std::exception_ptr error)
{
    std::lock_guard lock(state_->mutex);
    state_->nextFailure = std::move(error);
}

void ScriptedLlamaRuntimeManager::pauseBeforeTexts(std::set<size_t> indices)
{
    std::lock_guard lock(state_->mutex);
    state_->pauses = std::move(indices);
}

void ScriptedLlamaRuntimeManager::resume()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->resumeRequested = true;
        state_->paused = false;
    }
    state_->changed.notify_all();
}

void ScriptedLlamaRuntimeManager::answerPrefills(bool succeeds) { state_->prefillSucceeds = succeeds; }

void ScriptedLlamaRuntimeManager::leaveBranchSummaries(std::vector<BranchSummary> summaries)
{
    state_->branchSummaries = std::move(summaries);
}

void ScriptedLlamaRuntimeManager::onCall(std::function<void(const Call&)> observer)
{
    state_->observer = std::move(observer);
}

std::vector<ScriptedLlamaRuntimeManager::Call> ScriptedLlamaRuntimeManager::calls() const { return state_->calls; }

std::vector<ScriptedLlamaRuntimeManager::Operation> ScriptedLlamaRuntimeManager::operations() const
{
    std::vector<Operation> operations;
    for (const Call& call : state_->calls) {
        operations.push_back(call.operation);
    }
    return operations;
}

std::vector<bool> ScriptedLlamaRuntimeManager::answers() const
{
    std::lock_guard lock(state_->mutex);
    return state_->answers;
}

bool ScriptedLlamaRuntimeManager::waitForAnswers(size_t count) const
{
    std::unique_lock lock(state_->mutex);
    const size_t ended = state_->endedGenerations;
    state_->changed.wait_for(lock, waitLimit, [&] {
        return state_->answers.size() >= count || state_->paused || state_->endedGenerations > ended;
    });
    return state_->answers.size() >= count;
}

bool ScriptedLlamaRuntimeManager::waitUntilPaused() const
{
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, waitLimit, [&] { return state_->paused; });
}

bool ScriptedLlamaRuntimeManager::waitForEndedGenerations(size_t count) const
{
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, waitLimit, [&] { return state_->endedGenerations >= count; });
}

LlamaRuntimeManaging::PartialTextCallback ScriptedLlamaRuntimeManager::lastPartialCallback() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lastPartialCallback;
}

bool ScriptedLlamaRuntimeManager::holdsPromptCache() const { return state_->holdsPromptCache; }

Task<std::string> ScriptedLlamaRuntimeManager::generate(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                                        LlamaGenerationOptions options, PartialTextCallback onPartial)
{
    Call call{.operation = Operation::generate,
              .prompt = std::move(prompt),
              .reusablePromptBytes = reusablePromptBytes,
              .options = std::move(options),
              .streams = static_cast<bool>(onPartial)};
    return runGenerate(state_, std::move(call), std::move(onPartial));
}

Task<std::string> ScriptedLlamaRuntimeManager::runGenerate(std::shared_ptr<State> state, Call call,
                                                           PartialTextCallback onPartial)
{
    state->record(call);
    if (onPartial) {
        std::lock_guard lock(state->mutex);
        state->lastPartialCallback = onPartial;
    }
    auto writing = [worker = state.get(), onPartial] { return worker->write(onPartial); };
    std::string text = co_await state->worker.perform(std::move(writing));
    state->holdsPromptCache = true;
    co_return text;
}

Task<bool> ScriptedLlamaRuntimeManager::prefill(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                                LlamaGenerationOptions options)
{
    return runPrefill(state_, Call{.operation = Operation::prefill,
                                   .prompt = std::move(prompt),
                                   .reusablePromptBytes = reusablePromptBytes,
                                   .options = std::move(options)});
}

Task<bool> ScriptedLlamaRuntimeManager::runPrefill(std::shared_ptr<State> state, Call call)
{
    state->record(call);
    // A cancelled or failed prefill answers false, as the manager's does.
    if (state->takeFailure() || foundation::isCurrentTaskCancelled() || !state->prefillSucceeds) {
        co_return false;
    }
    state->holdsPromptCache = true;
    co_return true;
}

Task<void> ScriptedLlamaRuntimeManager::discardPromptCache() { return runDiscard(state_); }

Task<void> ScriptedLlamaRuntimeManager::runDiscard(std::shared_ptr<State> state)
{
    state->record(Call{.operation = Operation::discardPromptCache});
    if (const std::exception_ptr failure = state->takeFailure()) {
        std::rethrow_exception(failure);
    }
    state->holdsPromptCache = false;
    co_return;
}

Task<std::vector<LlamaRuntimeManaging::BranchSummary>> ScriptedLlamaRuntimeManager::takeConstrainedBranchSummaries()
{
    return runTake(state_);
}

Task<std::vector<LlamaRuntimeManaging::BranchSummary>> ScriptedLlamaRuntimeManager::runTake(
    std::shared_ptr<State> state)
{
    state->record(Call{.operation = Operation::takeConstrainedBranchSummaries});
    co_return std::exchange(state->branchSummaries, {});
}

Task<std::optional<int64_t>> ScriptedLlamaRuntimeManager::tokenCount(std::string text)
{
    state_->record(Call{.operation = Operation::tokenCount, .prompt = text});
    return [](std::string counted) -> Task<std::optional<int64_t>> {
        co_return static_cast<int64_t>(counted.size());
    }(std::move(text));
}

Task<std::string> ScriptedLlamaRuntimeManager::generateStandalone(std::string prompt, int64_t maxPredictionTokens,
                                                                  double temperature)
{
    LlamaGenerationOptions options;
    options.sampling.maxPredictionTokens = maxPredictionTokens;
    options.sampling.temperature = temperature;
    return runGenerate(
        state_, Call{.operation = Operation::generateStandalone, .prompt = std::move(prompt), .options = options},
        nullptr);
}

Task<void> ScriptedLlamaRuntimeManager::cancelSpeculativePrefill()
{
    state_->record(Call{.operation = Operation::cancelSpeculativePrefill});
    return []() -> Task<void> { co_return; }();
}

}  // namespace quillora::testing
