#include "support/LoadedLlamaModel.h"
#include "support/TestModelBuilder.h"

#include <gtest/gtest.h>
#include <llama.h>

#include <memory>
#include <string>
#include <vector>

using namespace quillora::testing;

namespace {

// Four tokens of greedy continuation of the prompt.
std::vector<int32_t> greedyContinuation(const std::filesystem::path& modelPath, const std::string& prompt)
{
    LlamaTestContext context(modelPath, 128);
    return context.greedyContinuation(context.tokenize(prompt), 4);
}

class TestModelFixture : public ::testing::TestWithParam<const char*> {};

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
    TemporaryDirectory folder;
    TestModelOptions options;
    options.fimPrefixTokenId = 3;
    options.fimSuffixTokenId = 4;
    options.fimMiddleTokenId = 5;
    buildTestModel(vocabularyPath("llama-spm"), folder / "fim.gguf", options);
    const LlamaModelPointer model = loadLlamaModel(folder / "fim.gguf");
    const llama_vocab* vocab = llama_model_get_vocab(model.get());
    EXPECT_EQ(llama_vocab_fim_pre(vocab), 3);
    EXPECT_EQ(llama_vocab_fim_suf(vocab), 4);
    EXPECT_EQ(llama_vocab_fim_mid(vocab), 5);
}
