#include "local_models/LlamaGenerationOptions.h"

#include <tuple>

namespace quillora {

namespace {

auto samplingFingerprint(const LlamaGenerationOptions& o)
{
    return std::tie(o.maxPredictionTokens, o.temperature, o.topK, o.topP, o.minP, o.repetitionPenalty,
                    o.requiredPrefix, o.noRepeatNGramSize, o.constrainedDecodingEnabled, o.fillInMiddleContext,
                    o.contextMode, o.seed);
}

}  // namespace

bool LlamaGenerationOptions::hasSameSamplingFingerprint(const LlamaGenerationOptions& other) const
{
    return samplingFingerprint(*this) == samplingFingerprint(other);
}

}  // namespace quillora
