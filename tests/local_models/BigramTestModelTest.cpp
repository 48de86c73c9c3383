// The fixture models whose weights encode a token transition table, and the table learned
// from the English test corpus, checked through llama.cpp's own decoding.

#include "support/BigramTestModel.h"

#include <gtest/gtest.h>
#include <llama.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "support/EnglishTestCorpus.h"
#include "support/LoadedLlamaModel.h"

namespace quillora::testing {
namespace {

struct Vocabulary {
    const char* tokenizer;
    bool fillInTheMiddle;
};

class TransitionTableModelTest : public ::testing::TestWithParam<Vocabulary> {};

// The best-scored successor of a token in a table.
int32_t bestSuccessor(const TokenTransitionTable& table, int32_t token)
{
    const std::vector<TokenSuccessor>& successors = table.at(token);
    return std::ranges::max_element(successors, {}, &TokenSuccessor::score)->token;
}

TEST_P(TransitionTableModelTest, LogitsAreTheTableScoresAndGreedyDecodingFollowsTheBestSuccessors)
{
    const std::filesystem::path vocabularyFile = vocabularyPath(GetParam().tokenizer);
    const LlamaModelPointer vocabularyModel = loadLlamaModel(vocabularyFile);
    const std::vector<int32_t> words =
        tokenizeText(llama_model_get_vocab(vocabularyModel.get()), "the cat sat on a mat");
    ASSERT_EQ(words.size(), 6u);
    const int32_t the = words[0], cat = words[1], sat = words[2], on = words[3], a = words[4], mat = words[5];
    TestModelOptions options;
    options.transitions = {
        {the, {{cat, 9.5f}, {mat, 9.25f}}},          {cat, {{sat, 12.0f}, {on, 3.0f}}},  {sat, {{on, 7.125f}}},
        {on, {{a, 6.0f}, {the, 5.5f}, {mat, 0.5f}}}, {a, {{mat, 10.0f}, {cat, 10.25f}}}, {mat, {{the, 4.0f}}},
    };
    if (GetParam().fillInTheMiddle) {
        options.fimPrefixTokenId = 100;
        options.fimSuffixTokenId = 101;
        options.fimMiddleTokenId = 102;
    }
    TemporaryDirectory folder;
    buildTestModel(vocabularyFile, folder / "table.gguf", options);
    LlamaTestContext context(folder / "table.gguf");

    for (const auto& [source, successors] : options.transitions) {
        // After any tokens, only the last one counts.
        for (const std::vector<int32_t>& sequence : {std::vector<int32_t>{source}, {mat, cat, on, source}}) {
            std::vector<float> logits = context.logitsAfter(sequence);
            for (const TokenSuccessor& successor : successors) {
                EXPECT_NEAR(logits[static_cast<size_t>(successor.token)], successor.score, 0.01f)
                    << tokenText(context.vocabulary(), source) << " -> "
                    << tokenText(context.vocabulary(), successor.token);
                logits[static_cast<size_t>(successor.token)] = 0;
            }
            EXPECT_EQ(*std::ranges::max_element(logits, {}, [](float value) { return std::abs(value); }), 0.0f)
                << "an unlisted token has a logit after " << tokenText(context.vocabulary(), source);
        }
    }
    std::vector<int32_t> expected;
    for (int32_t token = the; expected.size() < 8;) {
        token = bestSuccessor(options.transitions, token);
        expected.push_back(token);
    }
    EXPECT_EQ(context.greedyContinuation({the}, 8), expected);
    EXPECT_EQ(expected, (std::vector<int32_t>{cat, sat, on, a, cat, sat, on, a}));
}

INSTANTIATE_TEST_SUITE_P(Vocabularies, TransitionTableModelTest,
                         ::testing::Values(Vocabulary{"llama-spm", false}, Vocabulary{"llama-spm", true},
                                           Vocabulary{"gpt-2", false}, Vocabulary{"gpt-2", true}),
                         [](const auto& info) {
                             std::string name = info.param.tokenizer;
                             std::erase(name, '-');
                             return name + (info.param.fillInTheMiddle ? "WithFillInTheMiddle" : "");
                         });

TEST(TransitionTableModel, ATableWiderThanTheModelOrOutsideTheVocabularyIsRefused)
{
    TemporaryDirectory folder;
    TestModelOptions wide;
    wide.embeddingLength = 8;
    wide.headCount = 2;
    wide.headCountKV = 2;
    for (int32_t token = 0; token < 9; ++token) {
        wide.transitions[token] = {{0, 1.0f}};
    }
    EXPECT_THROW(buildTestModel(vocabularyPath("llama-spm"), folder / "wide.gguf", wide), std::runtime_error);
    TestModelOptions outside;
    outside.transitions[5] = {{32000, 1.0f}};
    EXPECT_THROW(buildTestModel(vocabularyPath("llama-spm"), folder / "outside.gguf", outside), std::runtime_error);
}

class LearnedCorpusModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { context = new LlamaTestContext(bigramTestModel(), 64); }
    static void TearDownTestSuite()
    {
        delete context;
        context = nullptr;
    }

    static LlamaTestContext* context;
};

LlamaTestContext* LearnedCorpusModelTest::context = nullptr;

TEST_F(LearnedCorpusModelTest, AfterEachFrequentTokenComesItsMostFrequentSuccessor)
{
    const TokenBigramCounts counts = countTokenBigrams(context->vocabulary(), englishTestCorpus());
    int checked = 0;
    for (const auto& [token, successors] : counts) {
        int64_t total = 0;
        int64_t most = 0;
        for (const auto& [successor, count] : successors) {
            total += count;
            most = std::max(most, count);
        }
        if (total < 10) {
            continue;
        }
        const std::vector<int32_t> next = context->greedyContinuation({token}, 1);
        const auto found = successors.find(next.front());
        EXPECT_TRUE(found != successors.end() && found->second == most)
            << tokenText(context->vocabulary(), token) << " is followed by "
            << tokenText(context->vocabulary(), next.front());
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

TEST_F(LearnedCorpusModelTest, GreedyDecodingContinuesTheCommonPhrasesFromTheirFirstTwoWords)
{
    for (const std::string& phrase : englishTestCorpusPhrases()) {
        const std::vector<int32_t> tokens = context->tokenize(phrase);
        const std::string firstWords = phrase.substr(0, phrase.find(' ', phrase.find(' ') + 1));
        const std::vector<int32_t> start = context->tokenize(firstWords);
        ASSERT_TRUE(std::ranges::equal(start, std::span(tokens).first(start.size()))) << phrase;
        std::vector<int32_t> continued = start;
        for (const int32_t token : context->greedyContinuation(start, static_cast<int>(tokens.size() - start.size()))) {
            continued.push_back(token);
        }
        EXPECT_EQ(continued, tokens) << phrase;
    }
}

TEST_F(LearnedCorpusModelTest, ThePangramGoesOnWithFox)
{
    std::string continued;
    for (const int32_t token : context->greedyContinuation(context->tokenize("The quick brown"), 3)) {
        continued += tokenText(context->vocabulary(), token);
    }
    EXPECT_TRUE(continued.starts_with(" fox")) << continued;
}

TEST(LearnedCorpusTable, TheCorpusFitsTheBenchmarkModelsWidthInItsVocabulary)
{
    EXPECT_LE(learnedTransitionTable(vocabularyPath("qwen2")).size(), 896u);
    EXPECT_LE(learnedTransitionTable(vocabularyPath("llama-spm")).size(), 512u);
}

}  // namespace
}  // namespace quillora::testing
