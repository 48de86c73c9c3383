#pragma once

#include <llama.h>

#include <cstdint>
#include <memory>

namespace quillora {

// The llama.cpp calls of the runtime core that allocate or free a handle, change a context's
// memory or can fail for reasons a tiny model never shows. Each member calls the llama.cpp
// function of the same name and nothing else; tests derive from it to watch these calls or
// to make one of them fail (a refused memory trim, a failed decode). Every other llama.cpp
// call (vocabulary queries, tokenization, logits) is made directly.
class LlamaApi {
public:
    LlamaApi() = default;
    virtual ~LlamaApi() = default;
    LlamaApi(const LlamaApi&) = delete;
    LlamaApi& operator=(const LlamaApi&) = delete;

    virtual void logSet(ggml_log_callback callback, void* userData);
    // The backend belongs to the process: llama_backend_init runs at the first of these calls
    // and llama_backend_free at the last matching backendFree, whichever core makes them, so
    // one core's unload never frees the backend under another.
    virtual void backendInit();
    virtual void backendFree();
    // How many backendInit calls of the process no backendFree has matched yet.
    static int backendUsers();

    virtual llama_model* modelLoadFromFile(const char* path, llama_model_params params);
    virtual void modelFree(llama_model* model);

    virtual llama_context* initFromModel(llama_model* model, llama_context_params params);
    virtual void free(llama_context* context);
    virtual int32_t decode(llama_context* context, llama_batch batch);
    // The threads the context's next decodes run on (prompt batches and single tokens alike).
    virtual void setThreadCount(llama_context* context, int32_t threads);
    virtual bool memorySeqRm(llama_memory_t memory, llama_seq_id sequence, llama_pos from, llama_pos to);
    // Makes `target` share the cells of `source` in [from, to) (no copy in a unified memory).
    virtual void memorySeqCp(llama_memory_t memory, llama_seq_id source, llama_seq_id target, llama_pos from,
                             llama_pos to);
    virtual void memoryClear(llama_memory_t memory, bool data);

    virtual llama_sampler* samplerChainInit(llama_sampler_chain_params params);
    virtual llama_sampler* samplerInitPenalties(int32_t vocabularySize, int32_t lastN, float repeat, float frequency,
                                                float presence);
    virtual llama_sampler* samplerInitTemp(float temperature);
    virtual llama_sampler* samplerInitTopK(int32_t k);
    virtual llama_sampler* samplerInitMinP(float p, size_t minKeep);
    virtual llama_sampler* samplerInitTopP(float p, size_t minKeep);
    virtual llama_sampler* samplerInitDist(uint32_t seed);
    virtual llama_sampler* samplerInitGreedy();
    virtual void samplerFree(llama_sampler* sampler);

    // Owning handles that give themselves back through the API that made them.
    struct ModelDeleter {
        LlamaApi* api = nullptr;
        void operator()(llama_model* model) const { api->modelFree(model); }
    };
    struct ContextDeleter {
        LlamaApi* api = nullptr;
        void operator()(llama_context* context) const { api->free(context); }
    };
    struct SamplerDeleter {
        LlamaApi* api = nullptr;
        void operator()(llama_sampler* sampler) const { api->samplerFree(sampler); }
    };
    using ModelPointer = std::unique_ptr<llama_model, ModelDeleter>;
    using ContextPointer = std::unique_ptr<llama_context, ContextDeleter>;
    using SamplerPointer = std::unique_ptr<llama_sampler, SamplerDeleter>;
};

}  // namespace quillora
