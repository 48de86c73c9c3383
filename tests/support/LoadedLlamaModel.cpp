#include "LoadedLlamaModel.h"

#include <llama.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace quillora::testing {
namespace {

void errorsOnlyLog(ggml_log_level level, const char* text, void*)
{
    if (level >= GGML_LOG_LEVEL_ERROR) {
        std::fputs(text, stderr);
    }
}

}  // namespace

void LlamaModelDeleter::operator()(llama_model* model) const { llama_model_free(model); }

LlamaModelPointer loadLlamaModel(const std::filesystem::path& path, bool vocabularyOnly)
{
    static const bool initialised = [] {
        llama_log_set(errorsOnlyLog, nullptr);
        llama_backend_init();
        return true;
    }();
    (void)initialised;
    llama_model_params params = llama_model_default_params();
    params.vocab_only = vocabularyOnly;
    params.progress_callback = [](float, void*) { return true; };  // no progress dots
    LlamaModelPointer model(llama_model_load_from_file(path.c_str(), params));
    if (!model) {
        throw std::runtime_error("llama.cpp could not load " + path.string());
    }
    return model;
}

std::vector<int32_t> tokenizeText(const llama_vocab* vocabulary, std::string_view text)
{
    const auto length = static_cast<int32_t>(text.size());
    const int32_t needed = -llama_tokenize(vocabulary, text.data(), length, nullptr, 0, false, false);
    std::vector<int32_t> tokens(static_cast<size_t>(std::max(needed, 0)));
    if (!tokens.empty() && llama_tokenize(vocabulary, text.data(), length, tokens.data(),
                                          static_cast<int32_t>(tokens.size()), false, false) < 0) {
        throw std::runtime_error("llama.cpp could not tokenize the text");
    }
    return tokens;
}

std::string tokenText(const llama_vocab* vocabulary, int32_t token)
{
    char buffer[256];
    const int32_t length = llama_token_to_piece(vocabulary, token, buffer, sizeof buffer, 0, true);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

LlamaTestContext::LlamaTestContext(const std::filesystem::path& path, int32_t contextTokens)
    : model_(loadLlamaModel(path, false))
{
    llama_context_params parameters = llama_context_default_params();
    parameters.n_ctx = static_cast<uint32_t>(contextTokens);
    parameters.n_batch = static_cast<uint32_t>(contextTokens);
    parameters.n_threads = 1;
    parameters.n_threads_batch = 1;
    context_ = llama_init_from_model(model_.get(), parameters);
    if (context_ == nullptr) {
        throw std::runtime_error("llama.cpp could not make a context for " + path.string());
    }
}

LlamaTestContext::~LlamaTestContext() { llama_free(context_); }

const llama_vocab* LlamaTestContext::vocabulary() const { return llama_model_get_vocab(model_.get()); }

std::vector<float> LlamaTestContext::logitsAfter(const std::vector<int32_t>& tokens)
{
    evaluate(tokens);
    return lastLogits();
}

std::vector<int32_t> LlamaTestContext::greedyContinuation(const std::vector<int32_t>& prompt, int count)
{
    std::vector<int32_t> tokens = prompt;
    std::vector<int32_t> continuation;
    for (int step = 0; step < count; ++step) {
        const std::vector<float> logits = logitsAfter(tokens);
        const auto best = static_cast<int32_t>(std::max_element(logits.begin(), logits.end()) - logits.begin());
        continuation.push_back(best);
        tokens.push_back(best);
    }
    return continuation;
}

void LlamaTestContext::evaluate(const std::vector<int32_t>& tokens)
{
    if (tokens.empty()) {
        throw std::runtime_error("nothing to evaluate");
    }
    llama_memory_clear(llama_get_memory(context_), true);
    std::vector<int32_t> batchTokens = tokens;
    if (llama_decode(context_, llama_batch_get_one(batchTokens.data(), static_cast<int32_t>(batchTokens.size()))) !=
        0) {
        throw std::runtime_error("llama_decode failed");
    }
}

std::vector<float> LlamaTestContext::lastLogits() const
{
    const float* logits = llama_get_logits_ith(context_, -1);
    return {logits, logits + llama_vocab_n_tokens(vocabulary())};
}

}  // namespace quillora::testing
