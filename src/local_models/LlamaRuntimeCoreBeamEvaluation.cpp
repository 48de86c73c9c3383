// Next-token logits for several token sequences that continue one shared anchor.

#include <algorithm>

#include "local_models/LlamaBatch.h"
#include "local_models/LlamaRuntimeCore.h"
#include "local_models/LlamaRuntimeError.h"

namespace quillora {

std::vector<std::vector<float>> LlamaRuntimeCore::evaluateBeamSequences(
    llama_context* context, const llama_vocab* vocabulary, std::span<const int32_t> anchor,
    const std::vector<std::vector<int32_t>>& sequences) const
{
    if (sequences.empty()) {
        return {};
    }
    size_t longest = 0;
    for (const std::vector<int32_t>& sequence : sequences) {
        longest = std::max(longest, sequence.size());
    }
    if (static_cast<int64_t>(anchor.size() + longest) > preparedRuntime_->contextWindowTokens) {
        throw LlamaRuntimeError::generationFailed("The beam prompt exceeded the llama context window.");
    }
    const llama_memory_t memory = llama_get_memory(context);
    if (memory == nullptr) {
        throw LlamaRuntimeError::generationFailed("Unable to access llama memory for beam decoding.");
    }
    const auto vocabularySize = static_cast<size_t>(std::max(llama_vocab_n_tokens(vocabulary), 0));
    const auto chunkSize = static_cast<size_t>(std::max<int64_t>(preparedRuntime_->batchSize, 1));
    std::vector<std::vector<float>> rows;
    for (const std::vector<int32_t>& sequence : sequences) {
        // Each sequence is evaluated on its own, the anchor decoded again before it.
        std::vector<int32_t> tokens(anchor.begin(), anchor.end());
        tokens.insert(tokens.end(), sequence.begin(), sequence.end());
        llama_memory_clear(memory, true);
        for (size_t start = 0; start < tokens.size(); start += chunkSize) {
            const size_t end = std::min(tokens.size(), start + chunkSize);
            LlamaBatch batch(static_cast<int32_t>(end - start));
            for (size_t index = start; index < end; ++index) {
                batch.add(tokens[index], static_cast<llama_pos>(index), 0, index + 1 == tokens.size());
            }
            if (api_->decode(context, batch.get()) != 0) {
                throw LlamaRuntimeError::generationFailed("llama_decode failed during batched beam expansion.");
            }
        }
        const float* logits = tokens.empty() ? nullptr : llama_get_logits_ith(context, -1);
        rows.push_back(logits == nullptr ? std::vector<float>{} : std::vector<float>(logits, logits + vocabularySize));
    }
    return rows;
}

}  // namespace quillora
