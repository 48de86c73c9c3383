#pragma once

#include <llama.h>

#include <cstdint>

namespace quillora {

// A llama.cpp token batch that frees itself: every batch is freed after its decode, also
// when the decode fails or the work is cancelled. Tokens are added one at a time, each in one
// sequence.
class LlamaBatch {
public:
    explicit LlamaBatch(int32_t capacity) : batch_(llama_batch_init(capacity, 0, 1)) {}
    ~LlamaBatch() { llama_batch_free(batch_); }
    LlamaBatch(const LlamaBatch&) = delete;
    LlamaBatch& operator=(const LlamaBatch&) = delete;

    void clear() { batch_.n_tokens = 0; }
    // Appends a token at `position` of `sequence`; the caller stays within the capacity.
    void add(llama_token token, llama_pos position, llama_seq_id sequence, bool wantsLogits)
    {
        const int32_t index = batch_.n_tokens++;
        batch_.token[index] = token;
        batch_.pos[index] = position;
        batch_.n_seq_id[index] = 1;
        batch_.seq_id[index][0] = sequence;
        batch_.logits[index] = wantsLogits ? 1 : 0;
    }

    const llama_batch& get() const { return batch_; }

private:
    llama_batch batch_;
};

}  // namespace quillora
