// The single-token operations of the runtime core that token-by-token generation needs.

#include <algorithm>
#include <limits>

#include "local_models/LlamaBatch.h"
#include "local_models/LlamaRuntimeCore.h"
#include "local_models/LlamaRuntimeError.h"

namespace quillora {

namespace {

constexpr size_t initialPieceCapacity = 32;

}  // namespace

bool LlamaRuntimeCore::argmaxEndsGeneration(llama_context* context, const llama_vocab* vocabulary)
{
    const float* logits = llama_get_logits(context);
    const int32_t count = llama_vocab_n_tokens(vocabulary);
    if (logits == nullptr || count < 1) {
        return false;
    }
    int32_t best = 0;
    float bestLogit = std::numeric_limits<float>::lowest();
    for (int32_t token = 0; token < count; ++token) {
        if (logits[token] > bestLogit) {  // strictly higher: the first index wins a tie
            bestLogit = logits[token];
            best = token;
        }
    }
    return llama_vocab_is_eog(vocabulary, best);
}

foundation::Bytes LlamaRuntimeCore::tokenPieceBytes(int32_t token, const llama_vocab* vocabulary)
{
    std::vector<char> buffer(initialPieceCapacity);
    while (true) {
        const int32_t length =
            llama_token_to_piece(vocabulary, token, buffer.data(), static_cast<int32_t>(buffer.size()), 0, false);
        if (length >= 0) {
            return foundation::Bytes(buffer.begin(), buffer.begin() + length);
        }
        // llama.cpp answers with the size it needs, negated.
        buffer.resize(std::max(static_cast<size_t>(-static_cast<int64_t>(length)) + 1, 2 * buffer.size()));
    }
}

void LlamaRuntimeCore::decodeSingleToken(int32_t token, int32_t position, llama_context* context) const
{
    LlamaBatch batch(1);
    batch.add(token, position, 0, true);
    if (api_->decode(context, batch.get()) != 0) {
        throw LlamaRuntimeError::generationFailed("llama_decode failed while generating a continuation.");
    }
}

}  // namespace quillora
