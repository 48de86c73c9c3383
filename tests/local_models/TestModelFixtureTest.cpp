#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>
#include <llama.h>

#include <memory>
#include <string>
#include <vector>

using namespace quillora::testing;

namespace {

struct ModelDeleter {
    void operator()(llama_model* model) const { llama_model_free(model); }
};
struct ContextDeleter {
    void operator()(llama_context* context) const { llama_free(context); }
};

std::vector<llama_token> tokenize(const llama_vocab* vocab, const std::string& text)
{
    std::vector<llama_token> tokens(text.size() + 8);
    const int32_t count = llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                                         static_cast<int32_t>(tokens.size()), true, false);
    EXPECT_GT(count, 0);
    tokens.resize(static_cast<size_t>(std::max(count, 0)));
    return tokens;
}

// Loads the model, evaluates the prompt and appends the arg-max token a few times.
std::vector<llama_token> greedyContinuation(const std::filesystem::path& modelPath, const std::string& prompt)
{
    llama_model_params modelParams = llama_model_default_params();
    std::unique_ptr<llama_model, ModelDeleter> model(llama_model_load_from_file(modelPath.c_str(), modelParams));
    if (!model) {
        ADD_FAILURE() << "llama.cpp could not load " << modelPath;
        return {};
    }
    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = 128;
    contextParams.n_batch = 64;
    contextParams.n_threads = 1;
    contextParams.n_threads_batch = 1;
    std::unique_ptr<llama_context, ContextDeleter> context(llama_init_from_model(model.get(), contextParams));
    if (!context) {
        ADD_FAILURE() << "no context";
        return {};
    }
    const llama_vocab* vocab = llama_model_get_vocab(model.get());
    std::vector<llama_token> tokens = tokenize(vocab, prompt);
    std::vector<llama_token> generated;
    llama_batch batch = llama_batch_get_one(tokens.data(), static_cast<int32_t>(tokens.size()));
    const int32_t vocabularySize = llama_vocab_n_tokens(vocab);
    for (int step = 0; step < 4; ++step) {
        if (llama_decode(context.get(), batch) != 0) {
            ADD_FAILURE() << "decode failed at step " << step;
            break;
        }
        const float* logits = llama_get_logits_ith(context.get(), -1);
        llama_token best = 0;
        for (llama_token token = 1; token < vocabularySize; ++token) {
            if (logits[token] > logits[best]) {
                best = token;
            }
        }
        generated.push_back(best);
        batch = llama_batch_get_one(&generated.back(), 1);
    }
    return generated;
}

class TestModelFixture : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { llama_backend_init(); }
};

}  // namespace

TEST_P(TestModelFixture, LoadsTokenizesAndDecodesDeterministically)
{
    TemporaryDirectory folder;
    const auto modelPath = folder / "model.gguf";
    buildTestModel(vocabularyPath(GetParam()), modelPath);

    const std::string sentence = "The quick brown fox jumps over the lazy dog.";
    const auto first = greedyContinuation(modelPath, sentence);
    const auto second = greedyContinuation(modelPath, sentence);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first, second);
}

INSTANTIATE_TEST_SUITE_P(Tokenizers, TestModelFixture, ::testing::Values("llama-spm", "llama-bpe", "qwen2"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

TEST(TestModelFixtureOptions, WritesFillInTheMiddleTokens)
{
    llama_backend_init();
    TemporaryDirectory folder;
    TestModelOptions options;
    options.fimPrefixTokenId = 3;
    options.fimSuffixTokenId = 4;
    options.fimMiddleTokenId = 5;
    buildTestModel(vocabularyPath("llama-spm"), folder / "fim.gguf", options);
    llama_model_params params = llama_model_default_params();
    params.vocab_only = true;
    std::unique_ptr<llama_model, ModelDeleter> model(llama_model_load_from_file((folder / "fim.gguf").c_str(), params));
    ASSERT_TRUE(model);
    const llama_vocab* vocab = llama_model_get_vocab(model.get());
    EXPECT_EQ(llama_vocab_fim_pre(vocab), 3);
    EXPECT_EQ(llama_vocab_fim_suf(vocab), 4);
    EXPECT_EQ(llama_vocab_fim_mid(vocab), 5);
}
