#include "local_models/LlamaRuntimeCore.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

#include "foundation/CancellationToken.h"
#include "foundation/Text.h"
#include "local_models/LlamaRuntimeError.h"
#include "local_models/RuntimeDebugLog.h"

namespace quillora {

namespace text = foundation::text;

namespace {

// Installed once per process: llama.cpp's own log lines never reach the user's output, but
// its errors reach the debug output.
std::atomic<bool> logCallbackInstalled{false};

void logLlamaMessage(ggml_log_level level, const char* message, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR && message != nullptr) {
        writeRuntimeDebugLine("[llama.cpp] " + text::trimEnd(message));
    }
}

// The cells that a context of several sequences holds beyond the context window, so that the
// beams of a constrained search and its rescoring find room beside a prompt that fills the
// window.
int64_t beamRoomCells(int64_t contextWindowTokens) { return std::max<int64_t>(contextWindowTokens / 4, 64); }

template <class Integer>
Integer clampedTo(int64_t value)
{
    return static_cast<Integer>(
        std::clamp<int64_t>(value, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
}

}  // namespace

LlamaRuntimeCore::LlamaRuntimeCore(std::shared_ptr<LlamaApi> api, IdleProcessors idleProcessors)
    : api_(std::move(api)), idleProcessors_(std::move(idleProcessors)), model_(nullptr, {api_.get()}),
      executor_(std::make_unique<foundation::SerialExecutor>())
{
    // Prompt evaluation and decoding fill every processor they are given; the application the
    // user types in must not wait behind them for its share, or the keys it shows come late and
    // the ghost with them. llama.cpp's worker threads, started from this thread, inherit it.
    executor_->submit([] { (void)platform::backgroundPriority(); });
}

LlamaRuntimeCore::~LlamaRuntimeCore()
{
    executor_.reset();
    unload();
}

const llama_vocab* LlamaRuntimeCore::vocabulary() const
{
    return model_ ? llama_model_get_vocab(model_.get()) : nullptr;
}

std::optional<int64_t> LlamaRuntimeCore::tokenCountAlongside(std::string_view text) const
{
    const std::shared_lock lock(modelLifetime_);
    const llama_vocab* vocab = vocabulary();
    if (vocab == nullptr) {
        return std::nullopt;
    }
    return static_cast<int64_t>(tokenize(text, vocab, false, false).size());
}

const llama_vocab* LlamaRuntimeCore::loadedVocabulary() const
{
    if (!preparedRuntime_ || !model_) {
        throw LlamaRuntimeError::unavailable("The llama model is not loaded.");
    }
    const llama_vocab* vocab = vocabulary();
    if (vocab == nullptr) {
        throw LlamaRuntimeError::generationFailed("Unable to access the model vocabulary.");
    }
    return vocab;
}

PreparedLlamaRuntime LlamaRuntimeCore::load(const ResolvedLlamaRuntime& runtime,
                                            const LlamaRuntimeConfiguration& configuration)
{
    if (preparedRuntime_ && preparedRuntime_->resolvedRuntime.modelFileURL == runtime.modelFileURL) {
        return *preparedRuntime_;
    }
    if (preparedRuntime_ || model_) {
        unload();
    }
    if (!backendInitialized_) {
        if (!logCallbackInstalled.exchange(true)) {
            api_->logSet(logLlamaMessage, nullptr);
        }
        api_->backendInit();
        backendInitialized_ = true;
    }

    llama_model_params parameters = llama_model_default_params();
    parameters.n_gpu_layers = configuration.gpuLayerCount;
    parameters.load_mode = LLAMA_LOAD_MODE_MMAP;  // memory-mapped, not locked
    llama_model* const loaded = api_->modelLoadFromFile(runtime.modelFileURL.c_str(), parameters);
    {
        const std::unique_lock lock(modelLifetime_);
        model_.reset(loaded);
    }
    if (!model_) {
        throw LlamaRuntimeError::unavailable("Unable to load " + runtime.modelDisplayName + " with llama.cpp.");
    }
    rejectsPartialKVTrims_ = false;
    preparedRuntime_ = PreparedLlamaRuntime{
        .resolvedRuntime = runtime,
        .contextWindowTokens = configuration.contextWindowTokens,
        .batchSize = configuration.batchSize,
        .threadCount = std::max(configuration.threadCount, 1),
        .gpuLayerCount = configuration.gpuLayerCount,
        .backendName = std::string(backendName),
    };
    return *preparedRuntime_;
}

void LlamaRuntimeCore::unload() noexcept
{
    promptCache_.reset();
    rejectsPartialKVTrims_ = false;
    {
        const std::unique_lock lock(modelLifetime_);
        model_.reset();
    }
    mmapAutocompleteProfile_.reset();
    preparedRuntime_.reset();
    if (backendInitialized_) {
        api_->backendFree();
        backendInitialized_ = false;
    }
}

void LlamaRuntimeCore::clearPromptCache() noexcept { promptCache_.reset(); }

LlamaApi::ContextPointer LlamaRuntimeCore::createContext(int64_t contextWindowTokens, int64_t sequenceCount,
                                                         bool unifiedMemory)
{
    if (!model_ || !preparedRuntime_) {
        throw LlamaRuntimeError::unavailable("The llama model is not loaded.");
    }
    llama_context_params parameters = llama_context_default_params();
    parameters.n_ctx = clampedTo<uint32_t>(contextWindowTokens);
    // llama.cpp keeps room for one output per sequence within a batch.
    parameters.n_batch = clampedTo<uint32_t>(std::max<int64_t>(preparedRuntime_->batchSize, sequenceCount));
    parameters.n_ubatch = parameters.n_batch;
    parameters.n_seq_max = clampedTo<uint32_t>(sequenceCount);
    parameters.n_threads = threadsForNow();
    parameters.n_threads_batch = parameters.n_threads;
    parameters.offload_kqv = true;
    parameters.kv_unified = unifiedMemory;
    LlamaApi::ContextPointer context(api_->initFromModel(model_.get(), parameters), {api_.get()});
    if (!context) {
        throw LlamaRuntimeError::generationFailed("Unable to create a llama context.");
    }
    return context;
}

LlamaRuntimeCore::PreparedPrompt LlamaRuntimeCore::preparePrompt(std::string_view prompt,
                                                                 std::optional<int64_t> cachedPrefixBytes,
                                                                 const LlamaGenerationOptions& options) const
{
    const llama_vocab* vocab = loadedVocabulary();
    const int64_t tokenBudget =
        std::max<int64_t>(preparedRuntime_->contextWindowTokens - options.sampling.maxPredictionTokens, 1);

    PreparedPrompt prepared;
    prepared.request.samplingFingerprint = options.sampling;
    prepared.request.sequenceCount = options.sampling.constrainedDecodingEnabled ? beamContextSequences : 1;
    prepared.request.cachedPrefixBytes = cachedPrefixBytes;
    if (options.sampling.fillInMiddleContext) {
        std::optional<FillInMiddlePrompt> infill = makeFillInMiddlePrompt(
            options.sampling.fillInMiddleContext->prefixText, options.sampling.fillInMiddleContext->suffixText,
            options.sampling.requiredPrefix, vocab, tokenBudget);
        if (infill) {
            prepared.request.promptBytes = std::move(infill->promptBytes);
            prepared.request.promptTokens = std::move(infill->promptTokens);
            prepared.prefixToStrip = std::move(infill->strippedPrefix);
            return prepared;
        }
    }

    // Under constrained decoding the decoder regenerates a typed prefix the prompt ends with.
    std::string plain(prompt);
    const std::optional<std::string>& typed = options.sampling.requiredPrefix;
    if (options.sampling.constrainedDecodingEnabled && typed && !typed->empty() && text::hasSuffix(plain, *typed)) {
        plain = text::dropLast(plain, text::characterCount(*typed));
        prepared.prefixToStrip = typed;
    }
    prepared.request.promptBytes = foundation::utf8Bytes(plain);
    prepared.request.promptTokens = tokenize(plain, vocab, std::nullopt, false);
    std::vector<int32_t>& tokens = prepared.request.promptTokens;
    if (static_cast<int64_t>(tokens.size()) > tokenBudget) {
        tokens.erase(tokens.begin(), tokens.end() - tokenBudget);
        prepared.request.cachedPrefixBytes.reset();  // a cut prompt is never reused
    }
    return prepared;
}

LlamaRuntimeCore::ContextShape LlamaRuntimeCore::contextShape(int64_t sequenceCount) const
{
    const int64_t window = preparedRuntime_->contextWindowTokens;
    return sequenceCount > 1 ? ContextShape{window + beamRoomCells(window), sequenceCount} : ContextShape{window, 1};
}

std::optional<size_t> LlamaRuntimeCore::reusablePositions(const PromptContextRequest& request) const
{
    // The sampling settings play no part: what a context holds depends only on its tokens.
    if (request.cachedPrefixBytes.value_or(0) < 1) {
        return std::nullopt;
    }
    const foundation::Bytes& cachedBytes = promptCache_->promptBytes;
    if (cachedBytes.empty() || request.promptBytes.empty() || cachedBytes.front() != request.promptBytes.front()) {
        return std::nullopt;
    }
    const std::vector<int32_t>& cached = promptCache_->promptTokens;
    const std::vector<int32_t>& wanted = request.promptTokens;
    const auto sharedTokens = static_cast<size_t>(std::ranges::mismatch(cached, wanted).in1 - cached.begin());
    if (sharedTokens == 0) {
        return std::nullopt;
    }
    // The last prompt token is always decoded again: its logits are where sampling starts.
    return wanted.size() > 1 ? std::min(wanted.size() - 1, sharedTokens) : 0;
}

int32_t LlamaRuntimeCore::threadsForNow() const
{
    const int32_t configured = clampedTo<int32_t>(std::max<int64_t>(preparedRuntime_->threadCount, 1));
    const std::optional<int64_t> idle = idleProcessors_ ? idleProcessors_() : std::nullopt;
    return idle ? static_cast<int32_t>(std::clamp<int64_t>(*idle, 1, configured)) : configured;
}

llama_context* LlamaRuntimeCore::prepareContext(const PromptContextRequest& request)
{
    if (promptCache_ && preparedRuntime_) {
        const int32_t threads = threadsForNow();
        api_->setThreadCount(promptCache_->context.get(), threads);
    }
    const ContextShape needed = contextShape(request.sequenceCount);
    if (rejectsPartialKVTrims_ || !promptCache_ || promptCache_->shape.cells < needed.cells ||
        promptCache_->shape.sequenceCount < needed.sequenceCount) {
        return rebuildPromptCache(request);
    }
    const std::optional<size_t> keep = reusablePositions(request);
    if (!keep) {
        return refillPromptCache(request);
    }
    llama_context* context = promptCache_->context.get();
    const llama_memory_t memory = llama_get_memory(context);
    if (memory == nullptr || !api_->memorySeqRm(memory, 0, static_cast<llama_pos>(*keep), -1)) {
        rejectsPartialKVTrims_ = true;
        writeRuntimeDebugLine(partialTrimRejectedLine);
        return rebuildPromptCache(request);
    }
    return evaluateIntoPromptCache(request, *keep);
}

llama_context* LlamaRuntimeCore::evaluateIntoPromptCache(const PromptContextRequest& request, size_t startIndex)
{
    llama_context* context = promptCache_->context.get();
    try {
        evaluatePrompt(request.promptTokens, startIndex, context, preparedRuntime_->batchSize);
    } catch (...) {
        promptCache_.reset();
        throw;
    }
    promptCache_->promptBytes = request.promptBytes;
    promptCache_->promptTokens = request.promptTokens;
    promptCache_->samplingFingerprint = request.samplingFingerprint;
    return context;
}

llama_context* LlamaRuntimeCore::rebuildPromptCache(const PromptContextRequest& request)
{
    promptCache_.reset();
    const ContextShape shape = contextShape(request.sequenceCount);
    // Several sequences share one memory, so that beams share the prompt's cells.
    LlamaApi::ContextPointer context = createContext(shape.cells, shape.sequenceCount, shape.sequenceCount > 1);
    evaluatePrompt(request.promptTokens, 0, context.get(), preparedRuntime_->batchSize);
    promptCache_ = PromptCache{
        .context = std::move(context),
        .shape = shape,
        .promptBytes = request.promptBytes,
        .promptTokens = request.promptTokens,
        .samplingFingerprint = request.samplingFingerprint,
    };
    return promptCache_->context.get();
}

llama_context* LlamaRuntimeCore::refillPromptCache(const PromptContextRequest& request)
{
    llama_context* context = promptCache_->context.get();
    const llama_memory_t memory = llama_get_memory(context);
    if (memory == nullptr) {
        return rebuildPromptCache(request);
    }
    // The kept context is as good as a new one once its memory is empty, and much cheaper.
    api_->memoryClear(memory, false);
    promptCache_->promptBytes.clear();
    promptCache_->promptTokens.clear();
    return evaluateIntoPromptCache(request, 0);
}

void LlamaRuntimeCore::prefill(std::string_view prompt, std::optional<int64_t> cachedPrefixBytes,
                               const LlamaGenerationOptions& options)
{
    const PreparedPrompt prepared = preparePrompt(prompt, cachedPrefixBytes, options);
    try {
        prepareContext(prepared.request);
    } catch (...) {
        if (foundation::isCurrentTaskCancelled()) {
            promptCache_.reset();
            throw LlamaRuntimeError::cancelled();
        }
        throw;
    }
}

}  // namespace quillora
