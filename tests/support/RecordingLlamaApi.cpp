#include "RecordingLlamaApi.h"

#include <sstream>

namespace quillora::testing {

namespace {

template <class... Values>
std::string describe(const std::string& name, const Values&... values)
{
    std::ostringstream line;
    line << name;
    ((line << ' ' << values), ...);
    return line.str();
}

// A sampler that passes everything to the one it wraps and records the tokens it accepts.
struct AcceptRecorder {
    llama_sampler* inner = nullptr;
    std::vector<llama_token>* accepted = nullptr;
};

AcceptRecorder& recorderOf(const llama_sampler* sampler) { return *static_cast<AcceptRecorder*>(sampler->ctx); }

llama_sampler_i acceptRecorderInterface()
{
    llama_sampler_i interface {
    };
    interface.name = [](const llama_sampler* sampler) { return llama_sampler_name(recorderOf(sampler).inner); };
    interface.accept = [](llama_sampler* sampler, llama_token token) {
        recorderOf(sampler).accepted->push_back(token);
        llama_sampler_accept(recorderOf(sampler).inner, token);
    };
    interface.apply = [](llama_sampler* sampler, llama_token_data_array* candidates) {
        llama_sampler_apply(recorderOf(sampler).inner, candidates);
    };
    interface.reset = [](llama_sampler* sampler) { llama_sampler_reset(recorderOf(sampler).inner); };
    interface.free = [](llama_sampler* sampler) {
        llama_sampler_free(recorderOf(sampler).inner);
        delete &recorderOf(sampler);
    };
    return interface;
}

llama_sampler* recordingAccepts(llama_sampler* inner, std::vector<llama_token>& accepted)
{
    static llama_sampler_i interface = acceptRecorderInterface();
    return inner == nullptr ? nullptr : llama_sampler_init(&interface, new AcceptRecorder{inner, &accepted});
}

}  // namespace

void RecordingLlamaApi::logSet(ggml_log_callback callback, void* userData)
{
    ++logSets;
    LlamaApi::logSet(callback, userData);
}

void RecordingLlamaApi::backendInit()
{
    ++backendInits;
    LlamaApi::backendInit();
}

void RecordingLlamaApi::backendFree()
{
    ++backendFrees;
    LlamaApi::backendFree();
}

llama_model* RecordingLlamaApi::modelLoadFromFile(const char* path, llama_model_params params)
{
    lastModelParameters = params;
    llama_model* model = LlamaApi::modelLoadFromFile(path, params);
    modelsLoaded += model != nullptr ? 1 : 0;
    return model;
}

void RecordingLlamaApi::modelFree(llama_model* model)
{
    ++modelsFreed;
    LlamaApi::modelFree(model);
}

llama_context* RecordingLlamaApi::initFromModel(llama_model* model, llama_context_params params)
{
    lastContextParameters = params;
    if (failContextCreation) {
        return nullptr;
    }
    llama_context* context = LlamaApi::initFromModel(model, params);
    contextsCreated += context != nullptr ? 1 : 0;
    return context;
}

void RecordingLlamaApi::free(llama_context* context)
{
    ++contextsFreed;
    LlamaApi::free(context);
}

int32_t RecordingLlamaApi::decode(llama_context* context, llama_batch batch)
{
    const size_t index = decodes.size();
    if (beforeDecode) {
        beforeDecode(index);
    }
    Decode call{context, {}, {}, {}, {}};
    for (int32_t i = 0; i < batch.n_tokens; ++i) {
        call.positions.push_back(batch.pos[i]);
        call.sequences.push_back(batch.seq_id[i][0]);
        call.tokens.push_back(batch.token[i]);
        if (batch.logits[i] != 0) {
            call.logitPositions.push_back(batch.pos[i]);
        }
    }
    decodes.push_back(std::move(call));
    if (failingDecode == index) {
        return failingDecodeAnswer;
    }
    const int32_t result = LlamaApi::decode(context, batch);
    if (result == 0 && afterDecode) {
        afterDecode(context, decodes.back());
    }
    return result;
}

bool RecordingLlamaApi::memorySeqRm(llama_memory_t memory, llama_seq_id sequence, llama_pos from, llama_pos to)
{
    trims.push_back({sequence, from, to});
    return !refuseTrims && LlamaApi::memorySeqRm(memory, sequence, from, to);
}

void RecordingLlamaApi::memoryClear(llama_memory_t memory, bool data)
{
    ++memoryClears;
    LlamaApi::memoryClear(memory, data);
}

void RecordingLlamaApi::memorySeqCp(llama_memory_t memory, llama_seq_id source, llama_seq_id target, llama_pos from,
                                    llama_pos to)
{
    copies.push_back({source, target, from, to});
    LlamaApi::memorySeqCp(memory, source, target, from, to);
}

llama_sampler* RecordingLlamaApi::created(const std::string& name, const std::string& line,
                                          const std::function<llama_sampler*()>& make)
{
    samplerInits.push_back(line);
    return failingSampler == name ? nullptr : make();
}

llama_sampler* RecordingLlamaApi::samplerChainInit(llama_sampler_chain_params params)
{
    if (failingSampler == "chain") {
        return nullptr;
    }
    ++samplerChainsCreated;
    return LlamaApi::samplerChainInit(params);
}

llama_sampler* RecordingLlamaApi::samplerInitPenalties(int32_t vocabularySize, int32_t lastN, float repeat,
                                                       float frequency, float presence)
{
    return created("penalties", describe("penalties", vocabularySize, lastN, repeat, frequency, presence),
                   [&] { return LlamaApi::samplerInitPenalties(vocabularySize, lastN, repeat, frequency, presence); });
}

llama_sampler* RecordingLlamaApi::samplerInitTemp(float temperature)
{
    return created("temp", describe("temp", temperature), [&] { return LlamaApi::samplerInitTemp(temperature); });
}

llama_sampler* RecordingLlamaApi::samplerInitTopK(int32_t k)
{
    return created("top-k", describe("top-k", k), [&] { return LlamaApi::samplerInitTopK(k); });
}

llama_sampler* RecordingLlamaApi::samplerInitMinP(float p, size_t minKeep)
{
    return created("min-p", describe("min-p", p, minKeep), [&] { return LlamaApi::samplerInitMinP(p, minKeep); });
}

llama_sampler* RecordingLlamaApi::samplerInitTopP(float p, size_t minKeep)
{
    return created("top-p", describe("top-p", p, minKeep), [&] { return LlamaApi::samplerInitTopP(p, minKeep); });
}

llama_sampler* RecordingLlamaApi::samplerInitDist(uint32_t seed)
{
    return created("dist", describe("dist", seed),
                   [&] { return recordingAccepts(LlamaApi::samplerInitDist(seed), acceptedTokens); });
}

llama_sampler* RecordingLlamaApi::samplerInitGreedy()
{
    return created("greedy", "greedy", [&] { return recordingAccepts(LlamaApi::samplerInitGreedy(), acceptedTokens); });
}

void RecordingLlamaApi::samplerFree(llama_sampler* sampler)
{
    ++samplersFreed;
    LlamaApi::samplerFree(sampler);
}

}  // namespace quillora::testing
