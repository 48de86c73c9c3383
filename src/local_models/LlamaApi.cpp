#include "local_models/LlamaApi.h"

#include <mutex>

namespace quillora {

void LlamaApi::logSet(ggml_log_callback callback, void* userData) { llama_log_set(callback, userData); }

namespace {

std::mutex backendMutex;
int backendUserCount = 0;

}  // namespace

void LlamaApi::backendInit()
{
    const std::lock_guard lock(backendMutex);
    if (backendUserCount++ == 0) {
        llama_backend_init();
    }
}

int LlamaApi::backendUsers()
{
    const std::lock_guard lock(backendMutex);
    return backendUserCount;
}

void LlamaApi::backendFree()
{
    const std::lock_guard lock(backendMutex);
    if (backendUserCount > 0 && --backendUserCount == 0) {
        llama_backend_free();
    }
}

llama_model* LlamaApi::modelLoadFromFile(const char* path, llama_model_params params)
{
    return llama_model_load_from_file(path, params);
}

void LlamaApi::modelFree(llama_model* model) { llama_model_free(model); }

llama_context* LlamaApi::initFromModel(llama_model* model, llama_context_params params)
{
    return llama_init_from_model(model, params);
}

void LlamaApi::free(llama_context* context) { llama_free(context); }

int32_t LlamaApi::decode(llama_context* context, llama_batch batch) { return llama_decode(context, batch); }

void LlamaApi::setThreadCount(llama_context* context, int32_t threads)
{
    llama_set_n_threads(context, threads, threads);
}

bool LlamaApi::memorySeqRm(llama_memory_t memory, llama_seq_id sequence, llama_pos from, llama_pos to)
{
    return llama_memory_seq_rm(memory, sequence, from, to);
}

void LlamaApi::memoryClear(llama_memory_t memory, bool data) { llama_memory_clear(memory, data); }

void LlamaApi::memorySeqCp(llama_memory_t memory, llama_seq_id source, llama_seq_id target, llama_pos from,
                           llama_pos to)
{
    llama_memory_seq_cp(memory, source, target, from, to);
}

llama_sampler* LlamaApi::samplerChainInit(llama_sampler_chain_params params)
{
    return llama_sampler_chain_init(params);
}

llama_sampler* LlamaApi::samplerInitPenalties(int32_t vocabularySize, int32_t lastN, float repeat, float frequency,
                                              float presence)
{
    return llama_sampler_init_penalties(vocabularySize, lastN, repeat, frequency, presence);
}

llama_sampler* LlamaApi::samplerInitTemp(float temperature) { return llama_sampler_init_temp(temperature); }

llama_sampler* LlamaApi::samplerInitTopK(int32_t k) { return llama_sampler_init_top_k(k); }

llama_sampler* LlamaApi::samplerInitMinP(float p, size_t minKeep) { return llama_sampler_init_min_p(p, minKeep); }

llama_sampler* LlamaApi::samplerInitTopP(float p, size_t minKeep) { return llama_sampler_init_top_p(p, minKeep); }

llama_sampler* LlamaApi::samplerInitDist(uint32_t seed) { return llama_sampler_init_dist(seed); }

llama_sampler* LlamaApi::samplerInitGreedy() { return llama_sampler_init_greedy(); }

void LlamaApi::samplerFree(llama_sampler* sampler) { llama_sampler_free(sampler); }

}  // namespace quillora
