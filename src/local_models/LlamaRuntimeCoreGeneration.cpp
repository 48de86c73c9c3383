// The token loop of the runtime core: generation after the cached prompt, and the one-off
// generation in a context of its own.

#include <algorithm>
#include <array>

#include "foundation/CancellationToken.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "foundation/UnicodeScalar.h"
#include "foundation/Utf8.h"
#include "local_models/LlamaRuntimeCore.h"
#include "output/CaretWordHelpers.h"
#include "output/LocalGenerationText.h"
#include "prompting/PromptTextHelpers.h"

namespace quillora {

namespace text = foundation::text;

namespace {

// The one-off generation keeps its context small, whatever the loaded runtime's window.
constexpr int64_t freshContextWindowLimit = 2048;

constexpr std::array<std::string_view, 9> turnOpeningTags = {
    "<|im_start|>",        "<start_of_turn>",   "<|user|>", "<|assistant|>", "<|system|>",
    "<|start_header_id|>", "<|end_header_id|>", "[INST]",   "[/INST]",
};

constexpr std::array<std::string_view, 6> endOfTurnMarkers = {
    "<|im_end|>", "<|endoftext|>", "<|end_of_text|>", "<|end|>", "<end_of_turn>", "<|eot_id|>",
};

void removeAll(std::string& text, std::string_view part)
{
    for (size_t found = text.find(part); found != std::string::npos; found = text.find(part, found)) {
        text.erase(found, part.size());
    }
}

// The generated text, put together from the bytes of the token pieces. A character whose
// bytes arrive in several tokens joins the text once it is whole; bytes that cannot form a
// character are dropped.
class GeneratedText {
public:
    void append(const foundation::Bytes& piece)
    {
        const bool held = !pending_.empty();
        pending_.insert(pending_.end(), piece.begin(), piece.end());
        Utf8PrefixLength prefix = validUTF8PrefixLength(pending_);
        if (prefix.status == Utf8PrefixStatus::invalid && held) {
            pending_ = piece;  // the held bytes were never completed
            prefix = validUTF8PrefixLength(pending_);
        }
        if (prefix.status == Utf8PrefixStatus::invalid) {
            pending_.clear();
            return;
        }
        const size_t whole = prefix.status == Utf8PrefixStatus::complete ? pending_.size() : prefix.length;
        const std::string characters(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(whole));
        if (text::isValidUtf8(characters)) {  // lead bytes alone admit overlong forms and surrogates
            text += characters;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(whole));
    }

    std::string text;

private:
    foundation::Bytes pending_;
};

}  // namespace

bool LlamaRuntimeCore::containsVisibleCharacter(std::string_view textToTest)
{
    return std::ranges::any_of(text::scalars(textToTest), [](char32_t scalar) {
        const bool lineBreak = (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85;
        return !text::isControlOrFormat(scalar) && !text::isSeparator(scalar) && !lineBreak;
    });
}

std::string LlamaRuntimeCore::removingEndOfTurnMarkup(std::string_view markedText)
{
    static const foundation::Regex headerBlock("<\\|start_header_id\\|>.*?<\\|end_header_id\\|>");
    std::string result = headerBlock.replaceAll(markedText, "");
    for (const std::string_view tag : turnOpeningTags) {
        removeAll(result, tag);
    }
    for (size_t index = 0; index < endOfTurnMarkers.size();) {
        const std::string rest = text::trimStart(result);
        if (rest.starts_with(endOfTurnMarkers[index])) {
            result = rest.substr(endOfTurnMarkers[index].size());
            index = 0;
        } else {
            ++index;
        }
    }
    size_t cut = result.size();
    for (const std::string_view marker : endOfTurnMarkers) {
        cut = std::min(cut, result.find(marker));
    }
    result.resize(cut);
    return result;
}

std::string LlamaRuntimeCore::sampleContinuation(llama_context* context, llama_sampler* chain, size_t promptTokenCount,
                                                 const TokenLoopLimits& limits) const
{
    const llama_vocab* vocab = vocabulary();
    const auto visible = [&limits](const std::string& generated) {
        return limits.prefixToStrip && !limits.prefixToStrip->empty()
                   ? strippingTypedPrefix(generated, *limits.prefixToStrip)
                   : generated;
    };
    GeneratedText generated;
    if (limits.maxTokens <= 0 || foundation::isCurrentTaskCancelled()) {
        return "";
    }
    int64_t remaining = limits.maxTokens;
    size_t tokenCount = 0;
    auto position = static_cast<int32_t>(promptTokenCount);
    bool visibleSeen = false;
    while (true) {
        if (limits.stopAtArgmaxEOG && argmaxEndsGeneration(context, vocab)) {
            break;
        }
        // Sampling also accepts the token into the chain (the penalty window sees it once).
        const llama_token token = llama_sampler_sample(chain, context, -1);
        if (token == llama_vocab_eos(vocab) || llama_vocab_is_eog(vocab, token)) {
            break;
        }
        generated.append(tokenPieceBytes(token, vocab));
        ++tokenCount;
        const std::string shown = visible(generated.text);
        visibleSeen = visibleSeen || containsVisibleCharacter(shown);
        if (visibleSeen && limits.onPartialText != nullptr && *limits.onPartialText &&
            !(*limits.onPartialText)(shown)) {
            break;
        }
        if (containsEndOfTurnMarker(shown)) {
            generated.text = removingEndOfTurnMarkup(generated.text);
            break;
        }
        if (tokenCount >= 2 && endsWithCompletedSentence(shown)) {
            break;
        }
        // The line break stays in the text; the output sanitizer cuts the text there.
        if (visibleSeen && !limits.allowsMultilineOutput && shown.find('\n') != std::string::npos) {
            break;
        }
        decodeSingleToken(token, position, context);
        if (--remaining == 0) {
            break;
        }
        ++position;
        if (foundation::isCurrentTaskCancelled()) {
            break;  // a quiet stop: what was generated so far is the answer
        }
    }
    return visible(generated.text);
}

std::string LlamaRuntimeCore::generate(std::string_view prompt, std::optional<int64_t> cachedPrefixBytes,
                                       const LlamaGenerationOptions& options, const PartialTextCallback& onPartialText)
{
    const PreparedPrompt prepared = preparePrompt(prompt, cachedPrefixBytes, options);
    llama_context* context = prepareContext(prepared.request);
    if (options.sampling.constrainedDecodingEnabled) {
        return generateAlongConstrainedRoad(context, prepared, options, onPartialText);
    }
    const SamplerChain chain = makeSamplerChain(options, vocabulary());
    const size_t promptTokenCount = prepared.request.promptTokens.size();
    const TokenLoopLimits limits{
        .maxTokens = options.sampling.maxPredictionTokens,
        .stopAtArgmaxEOG = options.stopAtArgmaxEOG,
        .allowsMultilineOutput = options.allowsMultilineOutput,
        .prefixToStrip = prepared.prefixToStrip,
        .onPartialText = &onPartialText,
    };
    std::string continuation;
    try {
        continuation = sampleContinuation(context, chain.get(), promptTokenCount, limits);
    } catch (...) {
        promptCache_.reset();  // what its memory holds is no longer known
        throw;
    }
    // The cached context goes back to holding only the prompt, ready for reuse.
    if (const llama_memory_t memory = llama_get_memory(context)) {
        api_->memorySeqRm(memory, 0, static_cast<llama_pos>(promptTokenCount), -1);
    }
    return continuation;
}

std::string LlamaRuntimeCore::generateInFreshContext(std::string_view prompt, const LlamaGenerationOptions& options)
{
    const llama_vocab* vocab = loadedVocabulary();
    const int64_t window = std::clamp<int64_t>(preparedRuntime_->contextWindowTokens, 1, freshContextWindowLimit);
    const int64_t budget = std::min(window - 1, std::max<int64_t>(options.sampling.maxPredictionTokens, 0));
    const int64_t promptLimit = std::max<int64_t>(window - budget, 1);

    std::vector<int32_t> tokens = tokenize(prompt, vocab, std::nullopt, false);
    if (static_cast<int64_t>(tokens.size()) > promptLimit) {
        tokens.erase(tokens.begin(), tokens.end() - promptLimit);
    }
    const LlamaApi::ContextPointer context = createContext(window, 1, false);
    evaluatePrompt(tokens, 0, context.get(), preparedRuntime_->batchSize);
    const SamplerChain chain = makeSamplerChain(options, vocab);
    return sampleContinuation(context.get(), chain.get(), tokens.size(),
                              {.maxTokens = budget, .stopAtArgmaxEOG = options.stopAtArgmaxEOG});
}

}  // namespace quillora
