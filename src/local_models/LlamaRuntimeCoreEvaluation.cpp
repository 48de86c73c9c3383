// Tokenization, the fill-in-the-middle prompt, prompt evaluation and the sampler chain of the
// runtime core.

#include <algorithm>
#include <limits>

#include "foundation/CancellationToken.h"
#include "foundation/Text.h"
#include "local_models/LlamaBatch.h"
#include "local_models/LlamaRuntimeCore.h"
#include "local_models/LlamaRuntimeError.h"

namespace quillora {

namespace text = foundation::text;

namespace {

constexpr int64_t extraTokenizationCapacity = 8;
constexpr size_t fillInMiddlePrefixTokens = 256;
constexpr size_t fillInMiddleSuffixTokens = 64;
constexpr int32_t penaltyWindow = 64;
constexpr float frequencyPenalty = 1.0f;
constexpr float presencePenalty = 1.0f;

// llama.cpp takes lengths and counts as 32-bit values.
constexpr int64_t int32Max = std::numeric_limits<int32_t>::max();

}  // namespace

std::vector<int32_t> LlamaRuntimeCore::tokenize(std::string_view text, const llama_vocab* vocabulary,
                                                std::optional<bool> addSpecial, bool parseSpecial)
{
    if (static_cast<int64_t>(text.size()) > int32Max - extraTokenizationCapacity) {
        throw LlamaRuntimeError::generationFailed("The text is too long to tokenize.");
    }
    const bool addBeginning = addSpecial.value_or(llama_vocab_get_add_bos(vocabulary));
    int64_t capacity = std::max<int64_t>(static_cast<int64_t>(text.size()), 1) + extraTokenizationCapacity;
    while (true) {
        std::vector<int32_t> tokens(static_cast<size_t>(capacity), 0);
        const int32_t count = llama_tokenize(vocabulary, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                                             static_cast<int32_t>(capacity), addBeginning, parseSpecial);
        if (count > 0) {
            tokens.resize(static_cast<size_t>(count));
            return tokens;
        }
        if (count == 0) {
            throw LlamaRuntimeError::generationFailed("Tokenization returned no prompt tokens.");
        }
        if (count == std::numeric_limits<int32_t>::min()) {  // more tokens than 32 bits count
            throw LlamaRuntimeError::generationFailed("The text is too long to tokenize.");
        }
        capacity = std::min(std::max(2 * capacity, -static_cast<int64_t>(count)), int32Max);
    }
}

std::optional<FillInMiddlePrompt> LlamaRuntimeCore::makeFillInMiddlePrompt(
    std::string_view prefixText, std::string_view suffixText, const std::optional<std::string>& typedPrefix,
    const llama_vocab* vocabulary, int64_t tokenBudget)
{
    const llama_token infillPrefix = llama_vocab_fim_pre(vocabulary);
    const llama_token infillSuffix = llama_vocab_fim_suf(vocabulary);
    const llama_token infillMiddle = llama_vocab_fim_mid(vocabulary);
    if (infillPrefix < 0 || infillSuffix < 0 || infillMiddle < 0 || text::trim(suffixText).empty()) {
        return std::nullopt;
    }

    FillInMiddlePrompt prompt;
    std::string prefix(prefixText);
    if (typedPrefix && !typedPrefix->empty() && text::hasSuffix(prefix, *typedPrefix)) {
        prefix = text::dropLast(prefix, text::characterCount(*typedPrefix));
        prompt.strippedPrefix = typedPrefix;
    }
    std::vector<int32_t> prefixTokens = tokenize(prefix, vocabulary, false, false);
    if (prefixTokens.size() > fillInMiddlePrefixTokens) {
        prefixTokens.erase(prefixTokens.begin(), prefixTokens.end() - fillInMiddlePrefixTokens);
    }
    std::vector<int32_t> suffixTokens = tokenize(suffixText, vocabulary, false, false);
    suffixTokens.resize(std::min(suffixTokens.size(), fillInMiddleSuffixTokens));

    std::vector<int32_t>& tokens = prompt.promptTokens;
    tokens.reserve(prefixTokens.size() + suffixTokens.size() + 3);
    tokens.push_back(infillPrefix);
    tokens.insert(tokens.end(), prefixTokens.begin(), prefixTokens.end());
    tokens.push_back(infillSuffix);
    tokens.insert(tokens.end(), suffixTokens.begin(), suffixTokens.end());
    tokens.push_back(infillMiddle);
    if (static_cast<int64_t>(tokens.size()) > tokenBudget) {
        return std::nullopt;
    }
    prompt.promptBytes =
        foundation::utf8Bytes("<fim_prefix>" + prefix + "<fim_suffix>" + std::string(suffixText) + "<fim_middle>");
    return prompt;
}

void LlamaRuntimeCore::evaluatePrompt(std::span<const int32_t> tokens, size_t startIndex, llama_context* context,
                                      int64_t batchSize) const
{
    if (startIndex >= tokens.size()) {
        return;
    }
    const auto chunkSize = static_cast<size_t>(std::clamp<int64_t>(batchSize, 1, int32Max));
    LlamaBatch batch(static_cast<int32_t>(chunkSize));
    for (size_t chunkStart = startIndex; chunkStart < tokens.size(); chunkStart += chunkSize) {
        if (foundation::isCurrentTaskCancelled()) {
            throw LlamaRuntimeError::cancelled();
        }
        batch.clear();
        const size_t chunkEnd = std::min(chunkStart + chunkSize, tokens.size());
        for (size_t index = chunkStart; index < chunkEnd; ++index) {
            batch.add(tokens[index], static_cast<llama_pos>(index), 0, index + 1 == tokens.size());
        }
        if (api_->decode(context, batch.get()) != 0) {
            throw LlamaRuntimeError::generationFailed("llama_decode failed while evaluating the prompt.");
        }
    }
}

LlamaRuntimeCore::SamplerChain LlamaRuntimeCore::makeSamplerChain(const LlamaGenerationOptions& options,
                                                                  const llama_vocab* vocabulary) const
{
    SamplerChain chain(api_->samplerChainInit(llama_sampler_chain_default_params()), {api_.get()});
    if (!chain) {
        throw LlamaRuntimeError::generationFailed("Unable to initialize the llama sampler chain.");
    }
    // On a failure the chain, with the samplers it already owns, is freed as the error leaves.
    const auto add = [&chain](llama_sampler* sampler, const char* failure) {
        if (sampler == nullptr) {
            throw LlamaRuntimeError::generationFailed(failure);
        }
        llama_sampler_chain_add(chain.get(), sampler);
    };

    if (options.sampling.repetitionPenalty > 1.0) {
        add(api_->samplerInitPenalties(llama_vocab_n_tokens(vocabulary), penaltyWindow,
                                       static_cast<float>(options.sampling.repetitionPenalty), frequencyPenalty,
                                       presencePenalty),
            "Unable to initialize the repetition penalty sampler.");
    }
    if (!(options.sampling.temperature > 0)) {  // zero, negative or not a number
        add(api_->samplerInitGreedy(), "Unable to initialize the greedy sampler.");
        return chain;
    }
    add(api_->samplerInitTemp(static_cast<float>(options.sampling.temperature)),
        "Unable to initialize the temperature sampler.");
    if (options.sampling.topK >= 1) {
        add(api_->samplerInitTopK(static_cast<int32_t>(std::min(options.sampling.topK, int32Max))),
            "Unable to initialize the top-k sampler.");
    }
    if (options.sampling.minP > 0 && options.sampling.minP < 1) {
        add(api_->samplerInitMinP(static_cast<float>(options.sampling.minP), 1),
            "Unable to initialize the min-p sampler.");
    }
    if (options.sampling.topP > 0 && options.sampling.topP < 1) {
        add(api_->samplerInitTopP(static_cast<float>(options.sampling.topP), 1),
            "Unable to initialize the top-p sampler.");
    }
    add(api_->samplerInitDist(options.sampling.seed.value_or(defaultSamplingSeed)),
        "Unable to initialize the distribution sampler.");
    return chain;
}

}  // namespace quillora
