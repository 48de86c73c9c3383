#include "support/ScriptedLlamaRuntimeCore.h"

#include <algorithm>
#include <coroutine>
#include <stdexcept>
#include <utility>

namespace quillora::testing {

using foundation::Task;

namespace {

using Job = ScriptedLlamaRuntimeCore::Job;
using Operation = ScriptedLlamaRuntimeCore::Operation;

// Suspends a task until the test finishes its job.
class JobGate {
public:
    explicit JobGate(std::shared_ptr<Job> job) : job_(std::move(job)) {}

    bool await_ready() const { return job_->finished; }
    template <foundation::detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> handle) const
    {
        job_->wakeup =
            foundation::detail::park(handle.promise().state().executor(), foundation::detail::resumeToken(handle));
    }
    void await_resume() const {}

private:
    std::shared_ptr<Job> job_;
};

bool hasCancellationPoints(Operation operation)
{
    return operation == Operation::generate || operation == Operation::generateInFreshContext ||
           operation == Operation::prefill;
}

// What a finished job gives its task.
template <class T>
T resultOf(const Job& job);
template <>
void resultOf<void>(const Job&)
{
}
template <>
PreparedLlamaRuntime resultOf<PreparedLlamaRuntime>(const Job& job)
{
    return job.prepared;
}
template <>
std::string resultOf<std::string>(const Job& job)
{
    return job.generated;
}
template <>
std::optional<int64_t> resultOf<std::optional<int64_t>>(const Job& job)
{
    return job.count;
}
template <>
std::vector<LlamaRuntimeCoreOperating::BranchSummary> resultOf<std::vector<LlamaRuntimeCoreOperating::BranchSummary>>(
    const Job& job)
{
    return job.summaries;
}

std::shared_ptr<Job> makeJob(Operation operation)
{
    auto job = std::make_shared<Job>();
    job->operation = operation;
    return job;
}

}  // namespace

std::shared_ptr<ScriptedLlamaRuntimeCore> ScriptedLlamaRuntimeCore::create()
{
    return std::shared_ptr<ScriptedLlamaRuntimeCore>(new ScriptedLlamaRuntimeCore());
}

std::vector<Operation> ScriptedLlamaRuntimeCore::operations() const
{
    std::vector<Operation> result;
    for (const auto& job : jobs_) {
        result.push_back(job->operation);
    }
    return result;
}

std::shared_ptr<Job> ScriptedLlamaRuntimeCore::pending() const
{
    const auto found = std::find_if(jobs_.begin(), jobs_.end(), [](const auto& job) { return !job->finished; });
    return found == jobs_.end() ? nullptr : *found;
}

std::shared_ptr<Job> ScriptedLlamaRuntimeCore::pending(Operation operation) const
{
    const auto found = std::find_if(jobs_.begin(), jobs_.end(), [operation](const auto& job) {
        return !job->finished && job->operation == operation;
    });
    return found == jobs_.end() ? nullptr : *found;
}

void ScriptedLlamaRuntimeCore::finish(Job& job)
{
    if (job.finished) {
        return;
    }
    switch (job.operation) {
    case Operation::load:
        job.prepared = PreparedLlamaRuntime{
            .resolvedRuntime = job.runtime,
            .contextWindowTokens = job.configuration.contextWindowTokens,
            .batchSize = job.configuration.batchSize,
            .threadCount = std::max(job.configuration.threadCount, 1),
            .gpuLayerCount = job.configuration.gpuLayerCount,
            .backendName = backendName,
        };
        loadedRuntime_ = job.prepared;
        loadedEpoch_ = job.epoch;
        break;
    case Operation::unload:
        if (unloadReachesLoadedModel(loadedEpoch_, job.epoch)) {
            loadedRuntime_.reset();
            loadedEpoch_.reset();
        }
        break;
    case Operation::generate:
    case Operation::generateInFreshContext: job.generated = generatedText; break;
    case Operation::tokenCount: job.count = tokenCountAnswer; break;
    case Operation::takeConstrainedBranchSummaries: job.summaries = std::exchange(branchSummaries, {}); break;
    case Operation::prefill:
    case Operation::clearPromptCache:
    case Operation::bindLoadedModelProfile: break;
    }
    settle(job);
}

void ScriptedLlamaRuntimeCore::fail(Job& job, std::exception_ptr error)
{
    if (job.finished) {
        return;
    }
    if (job.operation == Operation::load) {
        // A failed load of another file leaves nothing loaded.
        loadedRuntime_.reset();
        loadedEpoch_.reset();
    }
    job.error = std::move(error);
    settle(job);
}

void ScriptedLlamaRuntimeCore::settle(Job& job)
{
    job.finished = true;
    if (job.completion) {
        job.completion();
    }
    job.wakeup.wake();
}

Job& ScriptedLlamaRuntimeCore::finish(Operation operation)
{
    const std::shared_ptr<Job> job = pending(operation);
    if (!job) {
        throw std::logic_error("The scripted core has no such job waiting.");
    }
    finish(*job);
    return *job;
}

Job& ScriptedLlamaRuntimeCore::fail(Operation operation, std::exception_ptr error)
{
    const std::shared_ptr<Job> job = pending(operation);
    if (!job) {
        throw std::logic_error("The scripted core has no such job waiting.");
    }
    fail(*job, std::move(error));
    return *job;
}

template <class T>
Task<T> ScriptedLlamaRuntimeCore::run(std::shared_ptr<ScriptedLlamaRuntimeCore> core, std::shared_ptr<Job> job)
{
    foundation::checkCancellation();
    job->cancellation = foundation::currentCancellationToken();
    core->jobs_.push_back(job);
    if (hasCancellationPoints(job->operation)) {
        job->cancellationHandler = job->cancellation.onCancel(
            [weakCore = std::weak_ptr<ScriptedLlamaRuntimeCore>(core), weakJob = std::weak_ptr<Job>(job)] {
                const auto strongCore = weakCore.lock();
                const auto strongJob = weakJob.lock();
                if (strongCore && strongJob) {
                    strongCore->fail(*strongJob, std::make_exception_ptr(foundation::CancellationError()));
                }
            });
    }
    co_await JobGate(job);
    if (job->error) {
        std::rethrow_exception(job->error);
    }
    co_return resultOf<T>(*job);
}

Task<PreparedLlamaRuntime> ScriptedLlamaRuntimeCore::load(ResolvedLlamaRuntime runtime,
                                                          LlamaRuntimeConfiguration configuration, uint64_t epoch)
{
    auto job = makeJob(Operation::load);
    job->runtime = std::move(runtime);
    job->configuration = std::move(configuration);
    job->epoch = epoch;
    return run<PreparedLlamaRuntime>(shared_from_this(), job);
}

Task<void> ScriptedLlamaRuntimeCore::unload(uint64_t epoch)
{
    auto job = makeJob(Operation::unload);
    job->epoch = epoch;
    return run<void>(shared_from_this(), job);
}

void ScriptedLlamaRuntimeCore::submitUnload(uint64_t epoch, std::function<void()> completion)
{
    auto job = makeJob(Operation::unload);
    job->epoch = epoch;
    job->submitted = true;
    job->completion = std::move(completion);
    jobs_.push_back(job);
}

Task<std::string> ScriptedLlamaRuntimeCore::generate(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                                     LlamaGenerationOptions options, PartialTextCallback onPartial)
{
    auto job = makeJob(Operation::generate);
    job->text = std::move(prompt);
    job->reusablePromptBytes = reusablePromptBytes;
    job->options = std::move(options);
    job->onPartial = std::move(onPartial);
    return run<std::string>(shared_from_this(), job);
}

Task<std::string> ScriptedLlamaRuntimeCore::generateInFreshContext(std::string prompt, LlamaGenerationOptions options)
{
    auto job = makeJob(Operation::generateInFreshContext);
    job->text = std::move(prompt);
    job->options = std::move(options);
    return run<std::string>(shared_from_this(), job);
}

Task<void> ScriptedLlamaRuntimeCore::prefill(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                             LlamaGenerationOptions options)
{
    auto job = makeJob(Operation::prefill);
    job->text = std::move(prompt);
    job->reusablePromptBytes = reusablePromptBytes;
    job->options = std::move(options);
    return run<void>(shared_from_this(), job);
}

Task<void> ScriptedLlamaRuntimeCore::clearPromptCache()
{
    return run<void>(shared_from_this(), makeJob(Operation::clearPromptCache));
}

Task<std::optional<int64_t>> ScriptedLlamaRuntimeCore::tokenCount(std::string text)
{
    auto job = makeJob(Operation::tokenCount);
    job->text = std::move(text);
    return run<std::optional<int64_t>>(shared_from_this(), job);
}

Task<void> ScriptedLlamaRuntimeCore::bindLoadedModelProfile()
{
    return run<void>(shared_from_this(), makeJob(Operation::bindLoadedModelProfile));
}

Task<std::vector<LlamaRuntimeCoreOperating::BranchSummary>> ScriptedLlamaRuntimeCore::takeConstrainedBranchSummaries()
{
    return run<std::vector<BranchSummary>>(shared_from_this(), makeJob(Operation::takeConstrainedBranchSummaries));
}

}  // namespace quillora::testing
