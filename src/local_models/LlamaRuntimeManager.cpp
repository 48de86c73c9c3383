#include "local_models/LlamaRuntimeManager.h"

#include <algorithm>
#include <chrono>

#include "app/diagnostics/DiagnosticRedactor.h"
#include "foundation/CancellationToken.h"
#include "foundation/MainExecutor.h"
#include "local_models/LlamaRuntimeCoreJobs.h"
#include "local_models/LlamaRuntimeError.h"
#include "local_models/RuntimeDebugLog.h"
#include "local_models/RuntimeHardwareProfile.h"
#include "local_models/RuntimeModelSelection.h"

namespace quillora {

using foundation::Task;

namespace {

// How many texts' token counts are kept before they are all forgotten: the side texts of a
// prompt are few, and new ones come only with a new clipboard text or another field.
constexpr std::size_t keptTokenCounts = 64;

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const foundation::CancellationError&) {
        return true;
    } catch (const LlamaRuntimeError& runtimeError) {
        return runtimeError.kind() == LlamaRuntimeError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

std::string lastPathComponent(const std::filesystem::path& url) { return url.filename().string(); }

void waitOnSemaphore(std::counting_semaphore<>& signal, double timeoutSeconds)
{
    (void)signal.try_acquire_for(std::chrono::duration<double>(std::max(timeoutSeconds, 0.0)));
}

}  // namespace

// --- Construction ----------------------------------------------------------------------------

LlamaRuntimeManager::LlamaRuntimeManager(LlamaRuntimeConfiguration configuration, BundledRuntimeLocator runtimeLocator,
                                         std::shared_ptr<LlamaRuntimeCoreOperating> core, BoundedWait shutdownWait)
    : configuration_(std::move(configuration)), runtimeLocator_(std::move(runtimeLocator)),
      core_(core ? std::move(core) : std::make_shared<LlamaRuntimeCoreJobs>()),
      lowPowerModeEnabled_(RuntimeHardwareProfile::current().isLowPowerModeEnabled),
      shutdownWait_(shutdownWait ? std::move(shutdownWait) : BoundedWait(waitOnSemaphore))
{
    activeRuntimeConfiguration_ = effectiveConfiguration(lowPowerModeEnabled_, ultraLightModeEnabled_);
}

std::shared_ptr<LlamaRuntimeManager> LlamaRuntimeManager::create(LlamaRuntimeConfiguration configuration,
                                                                 BundledRuntimeLocator runtimeLocator,
                                                                 platform::MemoryPressureSource& memoryPressureSource,
                                                                 std::shared_ptr<LlamaRuntimeCoreOperating> core,
                                                                 BoundedWait shutdownWait)
{
    foundation::assertMainThread();
    std::shared_ptr<LlamaRuntimeManager> manager(new LlamaRuntimeManager(
        std::move(configuration), std::move(runtimeLocator), std::move(core), std::move(shutdownWait)));
    manager->refreshAvailableModels();
    manager->installMemoryPressureSource(memoryPressureSource);
    return manager;
}

LlamaRuntimeManager::~LlamaRuntimeManager()
{
    if (idleUnloadTask_) {
        idleUnloadTask_->cancel();
    }
    if (startupTask_) {
        startupTask_->cancel();
    }
    if (prefillTask_) {
        prefillTask_->cancel();
    }
}

// --- Diagnostics -------------------------------------------------------------------------------

void LlamaRuntimeManager::publishStartupFailure(const std::string& message)
{
    const std::string redacted = DiagnosticRedactor::redact(message);
    setDiagnostic(&LlamaRuntimeDiagnostics::lastError, std::optional<std::string>(redacted));
    setDiagnostic(&LlamaRuntimeDiagnostics::lastLoadStatus, std::optional<std::string>("Failed"));
    state_.set(RuntimeBootstrapState::failed(redacted));
}

void LlamaRuntimeManager::applyLoadedRuntime(const PreparedLlamaRuntime& runtime)
{
    using D = LlamaRuntimeDiagnostics;
    setDiagnostic(&D::runtimeDirectoryPath, std::optional(runtime.resolvedRuntime.runtimeDirectoryURL.string()));
    setDiagnostic(&D::modelFilePath, std::optional(runtime.resolvedRuntime.modelFileURL.string()));
    setDiagnostic(&D::backendName, std::optional(runtime.backendName));
    setDiagnostic(&D::contextWindowTokens, std::optional(runtime.contextWindowTokens));
    setDiagnostic(&D::batchSize, std::optional(runtime.batchSize));
    setDiagnostic(&D::threadCount, std::optional(runtime.threadCount));
    setDiagnostic(&D::gpuLayerCount, std::optional(runtime.gpuLayerCount));
    setDiagnostic(&D::lastLoadStatus, std::optional<std::string>("Loaded"));
    setDiagnostic(&D::lastError, std::optional<std::string>());
    state_.set(RuntimeBootstrapState::ready("Loaded " + runtime.resolvedRuntime.modelDisplayName));
}

void LlamaRuntimeManager::resetRuntimeDiagnostics(const std::string& status)
{
    using D = LlamaRuntimeDiagnostics;
    setDiagnostic(&D::modelFilePath, std::optional<std::string>());
    setDiagnostic(&D::backendName, std::optional<std::string>());
    setDiagnostic(&D::contextWindowTokens, std::optional<int64_t>());
    setDiagnostic(&D::batchSize, std::optional<int64_t>());
    setDiagnostic(&D::threadCount, std::optional<int64_t>());
    setDiagnostic(&D::gpuLayerCount, std::optional<int64_t>());
    setDiagnostic(&D::lastLoadStatus, std::optional(status));
    setDiagnostic(&D::lastError, std::optional<std::string>());
}

// --- Start-up ------------------------------------------------------------------------------------

Task<PreparedLlamaRuntime> LlamaRuntimeManager::startRuntime() { return runStartRuntime(shared_from_this()); }

Task<PreparedLlamaRuntime> LlamaRuntimeManager::runStartRuntime(Self self)
{
    ResolvedLlamaRuntime resolved;
    try {
        resolved = self->runtimeLocator_.resolve(self->configuration_, self->selectedModelFilename_);
    } catch (const std::exception& error) {
        // A cached runtime stays cached and a start-up in flight keeps running.
        LlamaRuntimeError unavailable = LlamaRuntimeError::unavailable(error.what());
        self->publishStartupFailure(unavailable.message());
        throw unavailable;
    }
    const std::string requested = lastPathComponent(resolved.modelFileURL);
    if (self->cachedRuntime_ && self->cachedRuntime_->resolvedRuntime.modelFileURL == resolved.modelFileURL) {
        co_return *self->cachedRuntime_;
    }
    if (self->startupTask_) {
        if (self->startupModelFilename_ == requested) {
            co_return co_await withCallerCancellation(awaitStartup(self, *self->startupTask_, self->startupEpoch_));
        }
        // Superseded: its load runs to its end on the core, but its callers will find a newer
        // epoch and give up.
        self->startupTask_->cancel();
        self->startupTask_.reset();
        self->startupModelFilename_.reset();
    }
    self->cachedRuntime_.reset();
    self->state_.set(RuntimeBootstrapState::starting("Starting local model runtime."));
    self->setDiagnostic(&LlamaRuntimeDiagnostics::lastError, std::optional<std::string>());
    self->setDiagnostic(&LlamaRuntimeDiagnostics::lastLoadStatus, std::optional<std::string>("Starting"));
    self->setDiagnostic(&LlamaRuntimeDiagnostics::modelFilePath, std::optional(resolved.modelFileURL.string()));
    const uint64_t epoch = ++self->startupEpoch_;
    const Task<PreparedLlamaRuntime> startup =
        runStartup(self->core_, resolved, self->activeRuntimeConfiguration_, epoch);
    self->startupTask_ = startup;
    self->startupModelFilename_ = requested;
    self->state_.set(RuntimeBootstrapState::loading("Loading " + resolved.modelDisplayName + " into memory."));
    co_return co_await withCallerCancellation(awaitStartup(self, startup, epoch));
}

Task<PreparedLlamaRuntime> LlamaRuntimeManager::runStartup(std::shared_ptr<LlamaRuntimeCoreOperating> core,
                                                           ResolvedLlamaRuntime runtime,
                                                           LlamaRuntimeConfiguration configuration, uint64_t epoch)
{
    // Cancelling the start-up drops a load that has not reached the core yet; a running load
    // finishes.
    co_return co_await withCallerCancellation(core->load(std::move(runtime), std::move(configuration), epoch));
}

Task<PreparedLlamaRuntime> LlamaRuntimeManager::awaitStartup(Self self, Task<PreparedLlamaRuntime> startup,
                                                             uint64_t epoch)
{
    const uint64_t stopGenerationAtStart = self->stopGeneration_;
    std::optional<PreparedLlamaRuntime> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await startup;
    } catch (...) {
        failure = std::current_exception();
    }
    if (loaded) {
        const bool stale = self->stopGeneration_ != stopGenerationAtStart;
        if (!stale && self->startupEpoch_ == epoch) {
            self->cachedRuntime_ = *loaded;
            self->applyLoadedRuntime(*loaded);
            self->startupTask_.reset();
            self->startupModelFilename_.reset();
            self->scheduleIdleRelease();
            try {
                (void)co_await withCallerCancellation(
                    self->core_->generate(" ", std::nullopt, warmUpOptions(), PartialTextCallback()));
            } catch (...) {
                // A failed warm-up leaves the runtime ready.
            }
            co_return *loaded;
        }
        if (stale) {
            // A newer load has a newer epoch: this unload never reaches it.
            co_await self->core_->unload(epoch);
        }
        failure = std::make_exception_ptr(LlamaRuntimeError::cancelled());
    }
    if (self->startupEpoch_ != epoch) {
        // Superseded: the start-up fields and the state belong to the newer start-up.
        throw LlamaRuntimeError::cancelled();
    }
    self->startupTask_.reset();
    self->startupModelFilename_.reset();
    try {
        std::rethrow_exception(failure);
    } catch (const foundation::CancellationError&) {
        throw LlamaRuntimeError::cancelled();
    } catch (const LlamaRuntimeError& error) {
        self->publishStartupFailure(error.message());
        throw;
    } catch (...) {
        LlamaRuntimeError wrapped = LlamaRuntimeError::unavailable(describeError(failure));
        self->publishStartupFailure(wrapped.message());
        throw wrapped;
    }
}

LlamaGenerationOptions LlamaRuntimeManager::warmUpOptions()
{
    LlamaGenerationOptions options;
    options.maxPredictionTokens = 1;
    options.temperature = 0.2;
    options.topK = 40;
    options.topP = 0.95;
    options.minP = 0.05;
    options.repetitionPenalty = 1.05;
    options.noRepeatNGramSize = 0;
    options.constrainedDecodingEnabled = true;
    options.contextMode = SuggestionContextMode::generalWriting;
    options.stopAtArgmaxEOG = true;
    options.allowsMultilineOutput = false;
    return options;
}

LlamaGenerationOptions LlamaRuntimeManager::standaloneOptions(int64_t maxPredictionTokens, double temperature)
{
    LlamaGenerationOptions options = warmUpOptions();
    options.maxPredictionTokens = maxPredictionTokens;
    options.temperature = temperature;
    options.repetitionPenalty = 1.4;
    options.constrainedDecodingEnabled = false;
    return options;
}

// --- Selection and profile ------------------------------------------------------------------------

std::optional<std::string> LlamaRuntimeManager::resolveModelFilename(const std::optional<std::string>& filename) const
{
    return resolveSelectedModelFilename(filename, availableModels_.value());
}

Task<void> LlamaRuntimeManager::selectModel(std::string filename)
{
    return runSelectModel(shared_from_this(), std::move(filename));
}

Task<void> LlamaRuntimeManager::runSelectModel(Self self, std::string filename)
{
    const std::optional<std::string> resolved = self->resolveModelFilename(filename);
    if (!resolved) {
        LlamaRuntimeError error = LlamaRuntimeError::unavailable("The selected model " + filename + " is unavailable.");
        self->setDiagnostic(&LlamaRuntimeDiagnostics::lastError,
                            std::optional(DiagnosticRedactor::redact(error.message())));
        throw error;
    }
    self->selectedModelFilename_ = resolved;
    if (self->cachedRuntime_ && lastPathComponent(self->cachedRuntime_->resolvedRuntime.modelFileURL) == *resolved) {
        co_return;
    }
    if (self->startupTask_) {
        self->startupTask_->cancel();
    }
    self->startupTask_.reset();
    self->startupModelFilename_.reset();
    self->cachedRuntime_.reset();
    (void)co_await withCallerCancellation(runStartRuntime(self));
}

Task<void> LlamaRuntimeManager::prepareAutocompleteProfile()
{
    return runPrepareAutocompleteProfile(shared_from_this());
}

Task<void> LlamaRuntimeManager::runPrepareAutocompleteProfile(Self self)
{
    if (!self->selectedModelFilename_) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        (void)co_await withCallerCancellation(runStartRuntime(self));
        co_await self->core_->bindLoadedModelProfile();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->setDiagnostic(&LlamaRuntimeDiagnostics::lastError,
                            std::optional(DiagnosticRedactor::redact(describeError(failure))));
        co_return;
    }
    self->setDiagnostic(&LlamaRuntimeDiagnostics::lastLoadStatus,
                        std::optional<std::string>("Autocomplete profile is ready for the selected model."));
}

// --- Engine-facing operations -----------------------------------------------------------------

Task<std::string> LlamaRuntimeManager::generate(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                                LlamaGenerationOptions options, PartialTextCallback onPartial)
{
    return runGenerate(shared_from_this(), std::move(prompt), reusablePromptBytes, std::move(options),
                       std::move(onPartial));
}

Task<std::string> LlamaRuntimeManager::runGenerate(Self self, std::string prompt,
                                                   std::optional<int64_t> reusablePromptBytes,
                                                   LlamaGenerationOptions options, PartialTextCallback onPartial)
{
    self->cancelPrefillTask();
    self->cancelIdleRelease();
    (void)co_await withCallerCancellation(runStartRuntime(self));
    std::exception_ptr failure;
    try {
        std::string text = co_await withCallerCancellation(
            self->core_->generate(std::move(prompt), reusablePromptBytes, std::move(options), std::move(onPartial)));
        self->scheduleIdleRelease();
        co_return text;
    } catch (...) {
        failure = std::current_exception();
    }
    self->failGeneration(failure);
}

Task<std::string> LlamaRuntimeManager::generateStandalone(std::string prompt, int64_t maxPredictionTokens,
                                                          double temperature)
{
    return runGenerateStandalone(shared_from_this(), std::move(prompt),
                                 standaloneOptions(maxPredictionTokens, temperature));
}

Task<std::string> LlamaRuntimeManager::runGenerateStandalone(Self self, std::string prompt,
                                                             LlamaGenerationOptions options)
{
    self->cancelIdleRelease();
    (void)co_await withCallerCancellation(runStartRuntime(self));
    std::exception_ptr failure;
    try {
        std::string text =
            co_await withCallerCancellation(self->core_->generateInFreshContext(std::move(prompt), std::move(options)));
        self->scheduleIdleRelease();
        co_return text;
    } catch (...) {
        failure = std::current_exception();
    }
    self->failGeneration(failure);
}

void LlamaRuntimeManager::failGeneration(std::exception_ptr failure)
{
    // A cancelled caller is no failure of the runtime: nothing is recorded and the idle
    // release stays disarmed.
    if (isCancellation(failure)) {
        throw LlamaRuntimeError::cancelled();
    }
    try {
        std::rethrow_exception(failure);
    } catch (const LlamaRuntimeError& error) {
        setDiagnostic(&LlamaRuntimeDiagnostics::lastError, std::optional(DiagnosticRedactor::redact(error.message())));
        scheduleIdleRelease();
        throw;
    } catch (...) {
        LlamaRuntimeError wrapped = LlamaRuntimeError::generationFailed(describeError(failure));
        setDiagnostic(&LlamaRuntimeDiagnostics::lastError,
                      std::optional(DiagnosticRedactor::redact(wrapped.message())));
        scheduleIdleRelease();
        throw wrapped;
    }
}

Task<bool> LlamaRuntimeManager::prefill(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                        LlamaGenerationOptions options)
{
    return runPrefill(shared_from_this(), std::move(prompt), reusablePromptBytes, std::move(options));
}

Task<bool> LlamaRuntimeManager::runPrefill(Self self, std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                           LlamaGenerationOptions options)
{
    if (!self->cachedRuntime_) {
        co_return false;
    }
    self->cancelPrefillTask();
    const uint64_t generation = ++self->prefillGeneration_;
    const Task<bool> work = prefillWork(self->core_, std::move(prompt), reusablePromptBytes, std::move(options));
    self->prefillTask_ = work;
    const bool prefilled = co_await work;
    if (self->prefillGeneration_ == generation) {
        self->prefillTask_.reset();
    }
    co_return prefilled;
}

Task<bool> LlamaRuntimeManager::prefillWork(std::shared_ptr<LlamaRuntimeCoreOperating> core, std::string prompt,
                                            std::optional<int64_t> reusablePromptBytes, LlamaGenerationOptions options)
{
    std::exception_ptr failure;
    try {
        co_await withCallerCancellation(core->prefill(std::move(prompt), reusablePromptBytes, std::move(options)));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCancellation(failure)) {
        writeRuntimeDebugLine("[Llama cache] Prefill skipped: " + describeError(failure));
    }
    co_return false;
}

Task<void> LlamaRuntimeManager::cancelSpeculativePrefill() { return runCancelSpeculativePrefill(weak_from_this()); }

Task<void> LlamaRuntimeManager::runCancelSpeculativePrefill(WeakSelf weakSelf)
{
    if (const Self self = weakSelf.lock()) {
        self->cancelPrefillTask();
    }
    co_return;
}

Task<void> LlamaRuntimeManager::discardPromptCache()
{
    // The core frees its kept context, when it has one; the runtime is not started.
    return core_->clearPromptCache();
}

Task<std::vector<LlamaRuntimeManaging::BranchSummary>> LlamaRuntimeManager::takeConstrainedBranchSummaries()
{
    return core_->takeConstrainedBranchSummaries();
}

Task<std::optional<int64_t>> LlamaRuntimeManager::tokenCount(std::string text)
{
    return runTokenCount(shared_from_this(), std::move(text));
}

Task<std::optional<int64_t>> LlamaRuntimeManager::runTokenCount(Self self, std::string text)
{
    if (!self->cachedRuntime_) {
        co_return std::nullopt;
    }
    const uint64_t epoch = self->startupEpoch_;
    if (self->tokenCountsEpoch_ != epoch) {
        self->tokenCounts_.clear();
        self->tokenCountsEpoch_ = epoch;
    }
    if (const auto found = self->tokenCounts_.find(text); found != self->tokenCounts_.end()) {
        co_return found->second;
    }
    std::optional<int64_t> count;
    try {
        count = co_await self->core_->tokenCount(text);
    } catch (...) {
        count.reset();
    }
    // Kept only while the model it was counted with is still the loaded one.
    if (count && self->cachedRuntime_ && self->startupEpoch_ == epoch && self->tokenCountsEpoch_ == epoch) {
        if (self->tokenCounts_.size() >= keptTokenCounts) {
            self->tokenCounts_.clear();
        }
        self->tokenCounts_.emplace(std::move(text), *count);
    }
    co_return count;
}

void LlamaRuntimeManager::cancelPrefillTask()
{
    if (prefillTask_) {
        prefillTask_->cancel();
        prefillTask_.reset();
    }
}

// --- Stopping ------------------------------------------------------------------------------------

void LlamaRuntimeManager::stop()
{
    foundation::assertMainThread();
    cancelIdleRelease();
    cancelPrefillTask();
    ++stopGeneration_;
    if (startupTask_) {
        startupTask_->cancel();
    }
    startupTask_.reset();
    startupModelFilename_.reset();
    cachedRuntime_.reset();
    resetRuntimeDiagnostics("Stopped");
    state_.set(RuntimeBootstrapState::idle());
}

void LlamaRuntimeManager::shutdownAndWait(double timeoutSeconds)
{
    stop();
    const auto signal = std::make_shared<std::counting_semaphore<>>(0);
    core_->submitUnload(startupEpoch_, [signal] { signal->release(); });
    shutdownWait_(*signal, timeoutSeconds);
}

}  // namespace quillora
