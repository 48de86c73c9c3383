#include "TestModelBuilder.h"

#include <ggml.h>
#include <gguf.h>
#include <llama.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace quillora::testing {
namespace {

constexpr float rmsNormEpsilon = 1e-5f;

struct GgufDeleter {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
struct GgmlDeleter {
    void operator()(ggml_context* context) const { ggml_free(context); }
};
using GgufPointer = std::unique_ptr<gguf_context, GgufDeleter>;
using GgmlPointer = std::unique_ptr<ggml_context, GgmlDeleter>;

uint32_t requireU32(const gguf_context* context, const char* key)
{
    const int64_t id = gguf_find_key(context, key);
    if (id < 0) {
        throw std::runtime_error(std::string("vocabulary has no ") + key);
    }
    return static_cast<uint32_t>(gguf_get_arr_n(context, id));
}

class WeightFiller {
public:
    explicit WeightFiller(uint32_t seed) : engine_(seed) {}

    void fillRandom(ggml_tensor* tensor, float scale)
    {
        std::normal_distribution<float> distribution(0.0f, scale);
        const int64_t count = ggml_nelements(tensor);
        if (tensor->type == GGML_TYPE_F16) {
            auto* data = static_cast<ggml_fp16_t*>(tensor->data);
            for (int64_t i = 0; i < count; ++i) {
                data[i] = ggml_fp32_to_fp16(distribution(engine_));
            }
        } else {
            auto* data = static_cast<float*>(tensor->data);
            for (int64_t i = 0; i < count; ++i) {
                data[i] = distribution(engine_);
            }
        }
    }

    static void fillOnes(ggml_tensor* tensor) { fill(tensor, 1.0f); }

    static void fill(ggml_tensor* tensor, float value)
    {
        for (int64_t i = 0; i < ggml_nelements(tensor); ++i) {
            set(tensor, i, value);
        }
    }

    // Element `index` of a tensor of F16 or F32 values.
    static void set(ggml_tensor* tensor, int64_t index, float value)
    {
        if (tensor->type == GGML_TYPE_F16) {
            static_cast<ggml_fp16_t*>(tensor->data)[index] = ggml_fp32_to_fp16(value);
        } else {
            static_cast<float*>(tensor->data)[index] = value;
        }
    }

private:
    std::mt19937 engine_;
};

// Writes the transition table into a model whose layers add nothing: the hidden state after a
// token is its embedding, so the logits depend on that token alone.
void writeTransitions(const TestModelOptions& options, int64_t vocabularySize, ggml_tensor* embeddings,
                      ggml_tensor* outputNorm, ggml_tensor* output)
{
    const int64_t width = options.embeddingLength;
    if (static_cast<int64_t>(options.transitions.size()) > width) {
        throw std::runtime_error("the transition table has more source tokens than the model is wide");
    }
    const auto requireToken = [vocabularySize](int32_t token) {
        if (token < 0 || token >= vocabularySize) {
            throw std::runtime_error("the transition table names token " + std::to_string(token) +
                                     ", outside the vocabulary");
        }
    };
    // A source's embedding is sqrt(width) on its axis, so the RMS norm gives
    // sqrt(width / (1 + eps)) there, which the output norm's weight brings to 1 before the
    // output rows.
    WeightFiller::fill(embeddings, 0.0f);
    WeightFiller::fill(outputNorm, std::sqrt((1.0f + rmsNormEpsilon) / static_cast<float>(width)));
    WeightFiller::fill(output, 0.0f);
    int64_t axis = 0;
    for (const auto& [source, successors] : options.transitions) {
        requireToken(source);
        WeightFiller::set(embeddings, source * width + axis, std::sqrt(static_cast<float>(width)));
        for (const TokenSuccessor& successor : successors) {
            requireToken(successor.token);
            WeightFiller::set(output, successor.token * width + axis, successor.score);
        }
        ++axis;
    }
}

}  // namespace

std::filesystem::path vocabularyDirectory()
{
    const char* configured = std::getenv("QUILLORA_LLAMA_MODELS");
    if (configured != nullptr && *configured != '\0') {
        return configured;
    }
    if (std::string_view(QUILLORA_LLAMA_MODELS).empty()) {
        throw std::runtime_error("the build was configured without QUILLORA_LLAMA_MODELS");
    }
    return QUILLORA_LLAMA_MODELS;
}

std::filesystem::path vocabularyPath(std::string_view tokenizerName)
{
    auto path = vocabularyDirectory() / ("ggml-vocab-" + std::string(tokenizerName) + ".gguf");
    if (!std::filesystem::exists(path)) {
        throw std::runtime_error("no vocabulary file " + path.string());
    }
    return path;
}

void buildTestModel(const std::filesystem::path& vocabulary, const std::filesystem::path& destination,
                    const TestModelOptions& options)
{
    gguf_init_params readParams{/*no_alloc=*/true, /*ctx=*/nullptr};
    GgufPointer source(gguf_init_from_file(vocabulary.c_str(), readParams));
    if (!source) {
        throw std::runtime_error("cannot read vocabulary " + vocabulary.string());
    }
    const int64_t vocabularySize = requireU32(source.get(), "tokenizer.ggml.tokens");

    GgufPointer target(gguf_init_empty());
    gguf_set_kv(target.get(), source.get());
    gguf_set_val_str(target.get(), "general.architecture", "llama");
    gguf_set_val_str(target.get(), "general.name", "quillora-test-model");
    gguf_set_val_u32(target.get(), "general.file_type", 1);
    gguf_set_val_u32(target.get(), "llama.context_length", static_cast<uint32_t>(options.contextLength));
    gguf_set_val_u32(target.get(), "llama.embedding_length", static_cast<uint32_t>(options.embeddingLength));
    gguf_set_val_u32(target.get(), "llama.block_count", static_cast<uint32_t>(options.blockCount));
    gguf_set_val_u32(target.get(), "llama.feed_forward_length", static_cast<uint32_t>(options.feedForwardLength));
    gguf_set_val_u32(target.get(), "llama.attention.head_count", static_cast<uint32_t>(options.headCount));
    gguf_set_val_u32(target.get(), "llama.attention.head_count_kv", static_cast<uint32_t>(options.headCountKV));
    gguf_set_val_u32(target.get(), "llama.rope.dimension_count",
                     static_cast<uint32_t>(options.embeddingLength / options.headCount));
    gguf_set_val_f32(target.get(), "llama.rope.freq_base", 10000.0f);
    gguf_set_val_f32(target.get(), "llama.attention.layer_norm_rms_epsilon", rmsNormEpsilon);
    gguf_set_val_u32(target.get(), "llama.vocab_size", static_cast<uint32_t>(vocabularySize));
    if (options.fimPrefixTokenId) {
        gguf_set_val_u32(target.get(), "tokenizer.ggml.fim_pre_token_id",
                         static_cast<uint32_t>(*options.fimPrefixTokenId));
    }
    if (options.fimSuffixTokenId) {
        gguf_set_val_u32(target.get(), "tokenizer.ggml.fim_suf_token_id",
                         static_cast<uint32_t>(*options.fimSuffixTokenId));
    }
    if (options.fimMiddleTokenId) {
        gguf_set_val_u32(target.get(), "tokenizer.ggml.fim_mid_token_id",
                         static_cast<uint32_t>(*options.fimMiddleTokenId));
    }

    const int64_t embedding = options.embeddingLength;
    const int64_t headDimension = embedding / options.headCount;
    const int64_t keyValueWidth = headDimension * options.headCountKV;
    const int64_t feedForward = options.feedForwardLength;
    const ggml_type embeddingType = options.halfPrecisionEmbeddings ? GGML_TYPE_F16 : GGML_TYPE_F32;
    const size_t embeddingBytes = static_cast<size_t>(embedding * vocabularySize) * ggml_type_size(embeddingType);
    const size_t layerFloats = static_cast<size_t>(2 * embedding + 2 * embedding * embedding +
                                                   2 * embedding * keyValueWidth + 3 * embedding * feedForward);
    const size_t tensorCount = 3 + 9 * static_cast<size_t>(options.blockCount);
    const size_t memory = 2 * embeddingBytes + static_cast<size_t>(embedding) * sizeof(float) +
                          layerFloats * sizeof(float) * static_cast<size_t>(options.blockCount) +
                          tensorCount * ggml_tensor_overhead() + 1024;

    ggml_init_params initParams{memory, nullptr, false};
    GgmlPointer tensors(ggml_init(initParams));
    if (!tensors) {
        throw std::runtime_error("cannot allocate the test model's tensors");
    }
    WeightFiller filler(options.seed);
    const auto add = [&](const std::string& name, ggml_type type, int64_t ne0, int64_t ne1) {
        ggml_tensor* tensor = ne1 == 0 ? ggml_new_tensor_1d(tensors.get(), type, ne0)
                                       : ggml_new_tensor_2d(tensors.get(), type, ne0, ne1);
        ggml_set_name(tensor, name.c_str());
        if (ne1 == 0) {
            WeightFiller::fillOnes(tensor);
        } else if (!options.transitions.empty()) {
            WeightFiller::fill(tensor, 0.0f);
        } else {
            filler.fillRandom(tensor, 0.5f / static_cast<float>(std::sqrt(static_cast<double>(ne0))));
        }
        gguf_add_tensor(target.get(), tensor);
        return tensor;
    };

    ggml_tensor* embeddings = add("token_embd.weight", embeddingType, embedding, vocabularySize);
    for (int layer = 0; layer < options.blockCount; ++layer) {
        const std::string prefix = "blk." + std::to_string(layer) + ".";
        add(prefix + "attn_norm.weight", GGML_TYPE_F32, embedding, 0);
        add(prefix + "attn_q.weight", GGML_TYPE_F32, embedding, embedding);
        add(prefix + "attn_k.weight", GGML_TYPE_F32, embedding, keyValueWidth);
        add(prefix + "attn_v.weight", GGML_TYPE_F32, embedding, keyValueWidth);
        add(prefix + "attn_output.weight", GGML_TYPE_F32, embedding, embedding);
        add(prefix + "ffn_norm.weight", GGML_TYPE_F32, embedding, 0);
        add(prefix + "ffn_gate.weight", GGML_TYPE_F32, embedding, feedForward);
        add(prefix + "ffn_down.weight", GGML_TYPE_F32, feedForward, embedding);
        add(prefix + "ffn_up.weight", GGML_TYPE_F32, embedding, feedForward);
    }
    ggml_tensor* outputNorm = add("output_norm.weight", GGML_TYPE_F32, embedding, 0);
    ggml_tensor* output = add("output.weight", embeddingType, embedding, vocabularySize);
    if (!options.transitions.empty()) {
        writeTransitions(options, vocabularySize, embeddings, outputNorm, output);
    }

    std::filesystem::create_directories(destination.parent_path());
    if (!gguf_write_to_file(target.get(), destination.c_str(), false)) {
        throw std::runtime_error("cannot write test model " + destination.string());
    }
}

std::filesystem::path buildHalfBillionShapedModel(const std::filesystem::path& folder, int fileType,
                                                  std::string_view name, TokenTransitionTable transitions)
{
    TestModelOptions shape;
    shape.embeddingLength = 896;
    shape.blockCount = 24;
    shape.headCount = 14;
    shape.headCountKV = 2;
    shape.feedForwardLength = 4864;
    shape.contextLength = 4096;
    shape.transitions = std::move(transitions);
    const auto unquantized = folder / (std::string(name) + "-f32.gguf");
    buildTestModel(vocabularyPath("qwen2"), unquantized, shape);

    const auto quantized = folder / (std::string(name) + ".gguf");
    llama_log_set([](ggml_log_level, const char*, void*) {}, nullptr);  // the quantizer reports every tensor
    llama_model_quantize_params parameters = llama_model_quantize_default_params();
    parameters.ftype = static_cast<llama_ftype>(fileType);
    parameters.nthread = 4;
    const bool quantizedWell = llama_model_quantize(unquantized.c_str(), quantized.c_str(), &parameters) == 0;
    std::filesystem::remove(unquantized);
    if (!quantizedWell) {
        throw std::runtime_error("llama.cpp could not quantize the benchmark model");
    }
    return quantized;
}

const std::filesystem::path& sharedTestModel(std::string_view tokenizerName)
{
    static TemporaryDirectory folder;
    static std::map<std::string, std::filesystem::path, std::less<>> built;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (const auto found = built.find(tokenizerName); found != built.end()) {
        return found->second;
    }
    auto path = folder / (std::string(tokenizerName) + ".gguf");
    buildTestModel(vocabularyPath(tokenizerName), path);
    return built.emplace(std::string(tokenizerName), std::move(path)).first->second;
}

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace quillora::testing
