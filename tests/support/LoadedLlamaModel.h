#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct llama_context;
struct llama_model;
struct llama_vocab;

namespace quillora::testing {

struct LlamaModelDeleter {
    void operator()(llama_model* model) const;
};
using LlamaModelPointer = std::unique_ptr<llama_model, LlamaModelDeleter>;

// Loads a GGUF file through llama.cpp: its vocabulary only, or the whole model. Initialises
// the backend and silences llama.cpp's log below errors the first time. Throws
// std::runtime_error when llama.cpp cannot load the file.
LlamaModelPointer loadLlamaModel(const std::filesystem::path& path, bool vocabularyOnly = true);

// The tokens of a text in a vocabulary, without special tokens added or parsed.
std::vector<int32_t> tokenizeText(const llama_vocab* vocabulary, std::string_view text);
// The text of one token as llama.cpp renders it (a leading space kept).
std::string tokenText(const llama_vocab* vocabulary, int32_t token);

// A whole model with one small context of a single thread, for tests that look at what the
// model computes: logits after a sequence and greedy continuations, each evaluated from an
// empty memory. Throws std::runtime_error when llama.cpp cannot load the model or make the
// context, or a decode fails.
class LlamaTestContext {
public:
    explicit LlamaTestContext(const std::filesystem::path& path, int32_t contextTokens = 256);
    ~LlamaTestContext();
    LlamaTestContext(const LlamaTestContext&) = delete;
    LlamaTestContext& operator=(const LlamaTestContext&) = delete;

    const llama_vocab* vocabulary() const;
    std::vector<int32_t> tokenize(std::string_view text) const { return tokenizeText(vocabulary(), text); }

    // The next-token logits after the tokens.
    std::vector<float> logitsAfter(const std::vector<int32_t>& tokens);
    // `count` tokens that follow the prompt when each next token is the one of the highest
    // logit (the lowest id among equals).
    std::vector<int32_t> greedyContinuation(const std::vector<int32_t>& prompt, int count);

private:
    // Decodes the tokens into an emptied memory; the logits of the last one are kept.
    void evaluate(const std::vector<int32_t>& tokens);
    std::vector<float> lastLogits() const;

    LlamaModelPointer model_;
    llama_context* context_ = nullptr;
};

}  // namespace quillora::testing
