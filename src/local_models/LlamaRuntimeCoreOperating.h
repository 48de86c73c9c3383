#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/CancellationToken.h"
#include "foundation/Task.h"
#include "local_models/LlamaGenerationOptions.h"
#include "local_models/LlamaRuntimeConfiguration.h"
#include "local_models/LlamaRuntimeCore.h"
#include "local_models/PreparedLlamaRuntime.h"
#include "local_models/ResolvedLlamaRuntime.h"

namespace quillora {

// The operations of the runtime core that the runtime manager uses, each one job on the
// core's serial executor: jobs never overlap and start in the order they were submitted.
// LlamaRuntimeCoreJobs runs them on the real core; tests run the manager over a scripted core.
//
// Each task submits its job when its body starts on the main executor and finishes with the
// job's result or error on the main thread. Cancelling the task before the job has started
// drops the job (the task throws foundation::CancellationError); a running job sees the
// cancellation at its own cancellation points (a load has none). Await the tasks with
// withCallerCancellation() so that cancelling the awaiting task reaches the job.
//
// Loads and unloads carry the epoch of the start-up or release that asked for them. The core
// records the epoch of the load that gave it its model, and an unload frees the model only
// when that epoch is not newer than the unload's (see unloadReachesLoadedModel): so an unload
// asked for before a start-up began never undoes that start-up's load, whichever job reaches
// the core first.
class LlamaRuntimeCoreOperating {
public:
    using PartialTextCallback = LlamaRuntimeCore::PartialTextCallback;
    using BranchSummary = LlamaRuntimeCore::ConstrainedBeamBranchSummary;

    virtual ~LlamaRuntimeCoreOperating() = default;

    // LlamaRuntimeCore::load; on success the core records `epoch`.
    virtual foundation::Task<PreparedLlamaRuntime> load(ResolvedLlamaRuntime runtime,
                                                        LlamaRuntimeConfiguration configuration, uint64_t epoch) = 0;
    // LlamaRuntimeCore::unload when the loaded model's epoch is not newer than `epoch`;
    // otherwise nothing. Never fails.
    virtual foundation::Task<void> unload(uint64_t epoch) = 0;
    // The same unload submitted from plain code: `completion` runs on the core's thread once
    // the job has run (never when the core is destroyed before it starts). Any thread.
    virtual void submitUnload(uint64_t epoch, std::function<void()> completion) = 0;

    virtual foundation::Task<std::string> generate(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                                   LlamaGenerationOptions options, PartialTextCallback onPartial) = 0;
    virtual foundation::Task<std::string> generateInFreshContext(std::string prompt,
                                                                 LlamaGenerationOptions options) = 0;
    virtual foundation::Task<void> prefill(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                           LlamaGenerationOptions options) = 0;
    // Frees the kept prompt context.
    virtual foundation::Task<void> clearPromptCache() = 0;
    // The number of tokens of `text` in the loaded model's vocabulary, without special tokens
    // added or parsed (0 for a text that gives none); none when no model or vocabulary is
    // there or the text cannot be tokenized.
    virtual foundation::Task<std::optional<int64_t>> tokenCount(std::string text) = 0;
    // LlamaRuntimeCore::bindLoadedModelProfile.
    virtual foundation::Task<void> bindLoadedModelProfile() = 0;
    // LlamaRuntimeCore::takeConstrainedBranchSummaries: read and forgotten in one job.
    virtual foundation::Task<std::vector<BranchSummary>> takeConstrainedBranchSummaries() = 0;
};

// Whether an unload of `unloadEpoch` frees what the core holds: nothing loaded, or a model
// whose load's epoch is not newer.
constexpr bool unloadReachesLoadedModel(std::optional<uint64_t> loadedEpoch, uint64_t unloadEpoch)
{
    return !loadedEpoch || *loadedEpoch <= unloadEpoch;
}

namespace detail {

template <class T>
class CallerCancellationAwaiter {
public:
    explicit CallerCancellationAwaiter(foundation::Task<T> work)
        : work_(std::move(work)), awaiter_(work_.operator co_await())
    {
    }

    bool await_ready() const { return awaiter_.await_ready(); }
    template <foundation::detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> handle)
    {
        registration_ = foundation::CancellationToken(handle.promise().state().cancellation()).onCancel([work = work_] {
            work.cancel();
        });
        awaiter_.await_suspend(handle);
    }
    T await_resume()
    {
        registration_.reset();
        return awaiter_.await_resume();
    }

private:
    foundation::Task<T> work_;
    foundation::detail::TaskAwaiter<T> awaiter_;
    foundation::CancellationRegistration registration_;
};

}  // namespace detail

// co_await withCallerCancellation(core.generate(...)): awaits the core's task as a call made
// by the awaiting task, which cancels it when that task is cancelled (awaiting a task alone
// does not pass cancellation on).
template <class T>
[[nodiscard]] detail::CallerCancellationAwaiter<T> withCallerCancellation(foundation::Task<T> work)
{
    return detail::CallerCancellationAwaiter<T>(std::move(work));
}

}  // namespace quillora
