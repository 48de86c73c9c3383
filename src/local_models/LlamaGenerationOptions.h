#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/SuggestionContextMode.h"
#include "core/SuggestionRequest.h"
#include "local_models/LlamaFillInMiddleContext.h"
#include "output/LocalGenerationPolicy.h"

namespace quillora {

// The settings a cached prompt was evaluated for: a cached prompt is reused only under equal
// settings (doubles compare as numbers).
struct LlamaSamplingParameters {
    // Most tokens to generate; that many tokens of the context window stay free of prompt
    // (the prompt may use the window minus this, at least 1 token).
    int64_t maxPredictionTokens = 0;
    // Above 0 a stochastic sampling chain; 0 or below the greedy choice.
    double temperature = 0;
    // 1 or more: a top-k filter of that size; also bounds the number of decoding branches.
    int64_t topK = 0;
    // Applied only when strictly between 0 and 1.
    double topP = 0;
    double minP = 0;
    // Above 1 adds the penalty sampler.
    double repetitionPenalty = 0;
    // The part of the current word already typed; a continuation must begin with it.
    std::optional<std::string> requiredPrefix;
    // The n-gram size constrained decoding may not repeat; below 2 turns the guard off.
    int64_t noRepeatNGramSize = 0;
    bool constrainedDecodingEnabled = false;
    std::optional<LlamaFillInMiddleContext> fillInMiddleContext;
    SuggestionContextMode contextMode = SuggestionContextMode::generalWriting;
    // None means the fixed default seed.
    std::optional<uint32_t> seed;

    bool operator==(const LlamaSamplingParameters&) const = default;
};

// Everything one generation request asks of the runtime core.
struct LlamaGenerationOptions {
    LlamaSamplingParameters sampling;
    std::string beforeCursorText;
    // The suffix of constrained decoding when there is no fill-in-the-middle context.
    std::string afterCursorText;
    std::optional<std::string> detectedLanguageCode;
    // Counted as known words by constrained decoding.
    std::set<std::string> personalTerms;
    // Stop as soon as the most likely next token ends generation.
    bool stopAtArgmaxEOG = false;
    // Whether the output may go on past a line break.
    bool allowsMultilineOutput = false;

    bool operator==(const LlamaGenerationOptions&) const = default;

    // Whether the two agree on the sampling parameters: a prompt cached under one may be
    // reused under the other only then.
    bool hasSameSamplingFingerprint(const LlamaGenerationOptions& other) const { return sampling == other.sampling; }
};

// The decoding options of one request under the policy derived from it. The token budget is
// the request's, scaled for its language, doubled up to 120 when the suggestion may span
// lines, plus 1 or 2 tokens to finish the word being typed. A fill-in-the-middle context
// carries the two sides of the caret with every credential replaced, as every prompt text
// does; the texts before and after the caret stay as the field holds them, for matching.
LlamaGenerationOptions localGenerationParameters(const SuggestionRequest& request, const LocalGenerationPolicy& policy);

}  // namespace quillora
