#pragma once

#include "local_models/LlamaApi.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillora::testing {

// The real llama.cpp calls of the runtime core, recorded, with switches that make some of
// them fail the way a real model or machine can.
class RecordingLlamaApi : public LlamaApi {
public:
    struct Decode {
        llama_context* context = nullptr;
        std::vector<llama_pos> positions;
        // The sequence of each token.
        std::vector<llama_seq_id> sequences;
        // Positions whose logits were requested.
        std::vector<llama_pos> logitPositions;
        std::vector<llama_token> tokens;
    };
    struct Trim {
        llama_seq_id sequence = 0;
        llama_pos from = 0;
        llama_pos to = 0;
    };
    struct Copy {
        llama_seq_id source = 0;
        llama_seq_id target = 0;
        llama_pos from = 0;
        llama_pos to = 0;

        bool operator==(const Copy&) const = default;
    };

    int logSets = 0;
    int backendInits = 0;
    int backendFrees = 0;
    int modelsLoaded = 0;
    int modelsFreed = 0;
    int contextsCreated = 0;
    int contextsFreed = 0;
    int samplerChainsCreated = 0;
    int samplersFreed = 0;
    std::vector<Decode> decodes;
    std::vector<Trim> trims;
    int memoryClears = 0;
    // Cells shared from one sequence with another, in order.
    std::vector<Copy> copies;
    // One line per sampler created, such as "penalties 151936 64 1.05 1 1" or "top-k 40".
    std::vector<std::string> samplerInits;
    std::optional<llama_model_params> lastModelParameters;
    std::optional<llama_context_params> lastContextParameters;
    // The thread counts set on contexts already made, in order.
    std::vector<int32_t> threadCounts;

    // Switches.
    bool refuseTrims = false;
    bool failContextCreation = false;
    // The decode with this index (counted from 0 over the API's life) answers
    // failingDecodeAnswer unevaluated: 1 is llama.cpp's "no room in the memory", others are
    // failures.
    std::optional<size_t> failingDecode;
    int32_t failingDecodeAnswer = 1;
    // The sampler of this name ("penalties", "temp", "top-k", "min-p", "top-p", "dist",
    // "greedy" or "chain") is not created.
    std::string failingSampler;
    // Called before each decode with its index, before the decode is recorded.
    std::function<void(size_t)> beforeDecode;
    // Called after each decode that llama.cpp carried out successfully; the context's logits
    // may be changed here to steer what is sampled next.
    std::function<void(llama_context*, const Decode&)> afterDecode;
    // The tokens that the greedy and distribution samplers were told were accepted, in order.
    std::vector<llama_token> acceptedTokens;

    int liveContexts() const { return contextsCreated - contextsFreed; }
    int liveModels() const { return modelsLoaded - modelsFreed; }

    void logSet(ggml_log_callback callback, void* userData) override;
    void backendInit() override;
    void backendFree() override;
    llama_model* modelLoadFromFile(const char* path, llama_model_params params) override;
    void modelFree(llama_model* model) override;
    llama_context* initFromModel(llama_model* model, llama_context_params params) override;
    void free(llama_context* context) override;
    int32_t decode(llama_context* context, llama_batch batch) override;
    void setThreadCount(llama_context* context, int32_t threads) override
    {
        threadCounts.push_back(threads);
        LlamaApi::setThreadCount(context, threads);
    }
    bool memorySeqRm(llama_memory_t memory, llama_seq_id sequence, llama_pos from, llama_pos to) override;
    void memoryClear(llama_memory_t memory, bool data) override;
    void memorySeqCp(llama_memory_t memory, llama_seq_id source, llama_seq_id target, llama_pos from,
                     llama_pos to) override;
    llama_sampler* samplerChainInit(llama_sampler_chain_params params) override;
    llama_sampler* samplerInitPenalties(int32_t vocabularySize, int32_t lastN, float repeat, float frequency,
                                        float presence) override;
    llama_sampler* samplerInitTemp(float temperature) override;
    llama_sampler* samplerInitTopK(int32_t k) override;
    llama_sampler* samplerInitMinP(float p, size_t minKeep) override;
    llama_sampler* samplerInitTopP(float p, size_t minKeep) override;
    llama_sampler* samplerInitDist(uint32_t seed) override;
    llama_sampler* samplerInitGreedy() override;
    void samplerFree(llama_sampler* sampler) override;

private:
    llama_sampler* created(const std::string& name, const std::string& line,
                           const std::function<llama_sampler*()>& make);
};

}  // namespace quillora::testing
