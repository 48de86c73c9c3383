#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Task.h"
#include "local_models/LlamaGenerationOptions.h"
#include "local_models/LlamaRuntimeCore.h"

namespace quillora {

// The local model runtime as the local suggestion engine holds it; LlamaRuntimeManager is
// its one conformer. Main thread only; the partial-text callback runs on the runtime's own
// executor.
class LlamaRuntimeManaging {
public:
    using PartialTextCallback = LlamaRuntimeCore::PartialTextCallback;
    using BranchSummary = LlamaRuntimeCore::ConstrainedBeamBranchSummary;

    virtual ~LlamaRuntimeManaging() = default;

    // Starts the runtime when needed and generates a continuation of `prompt`. Throws
    // LlamaRuntimeError (`cancelled` when the caller's task was cancelled).
    virtual foundation::Task<std::string> generate(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                                   LlamaGenerationOptions options, PartialTextCallback onPartial) = 0;
    // Evaluates `prompt` into the prompt cache of the loaded runtime; false when nothing is
    // loaded, the prefill was cancelled or it failed. Never throws.
    virtual foundation::Task<bool> prefill(std::string prompt, std::optional<int64_t> reusablePromptBytes,
                                           LlamaGenerationOptions options) = 0;
    // Frees the runtime's kept prompt context; never starts the runtime.
    virtual foundation::Task<void> discardPromptCache() = 0;
    // The branch summaries of the last constrained generation, read and forgotten in one job
    // of the runtime's executor.
    virtual foundation::Task<std::vector<BranchSummary>> takeConstrainedBranchSummaries() = 0;
    // The number of tokens of `text` in the loaded model's vocabulary; none when nothing is
    // loaded. Never starts the runtime; never throws.
    virtual foundation::Task<std::optional<int64_t>> tokenCount(std::string text) = 0;
    // A one-off continuation in a fresh context (no prompt-cache reuse). Throws like generate.
    virtual foundation::Task<std::string> generateStandalone(std::string prompt, int64_t maxPredictionTokens,
                                                             double temperature) = 0;
    virtual foundation::Task<void> cancelSpeculativePrefill() = 0;
};

}  // namespace quillora
