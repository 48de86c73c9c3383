#include "local_models/LlamaGenerationOptions.h"

namespace quillora {

bool LlamaGenerationOptions::hasSameSamplingFingerprint(const LlamaGenerationOptions& other) const
{
    return LlamaSamplingFingerprint::of(*this) == LlamaSamplingFingerprint::of(other);
}

LlamaSamplingFingerprint LlamaSamplingFingerprint::of(const LlamaGenerationOptions& options)
{
    return {
        .maxPredictionTokens = options.maxPredictionTokens,
        .temperature = options.temperature,
        .topK = options.topK,
        .topP = options.topP,
        .minP = options.minP,
        .repetitionPenalty = options.repetitionPenalty,
        .requiredPrefix = options.requiredPrefix,
        .noRepeatNGramSize = options.noRepeatNGramSize,
        .constrainedDecodingEnabled = options.constrainedDecodingEnabled,
        .fillInMiddleContext = options.fillInMiddleContext,
        .contextMode = options.contextMode,
        .seed = options.seed,
    };
}

}  // namespace quillora
