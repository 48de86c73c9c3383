// Tokenization, the fill-in-the-middle prompt and the prompt preparation of the runtime core.

#include "RuntimeCoreTesting.h"

namespace quillora::testing {
namespace {

using Tokens = std::vector<int32_t>;

Tokens concatenated(std::initializer_list<Tokens> parts)
{
    Tokens all;
    for (const Tokens& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::string repeated(std::string_view text, int count)
{
    std::string all;
    for (int index = 0; index < count; ++index) {
        all += text;
    }
    return all;
}

TEST(TokenizeTest, FollowsTheRequestedSpecialTokenRules)
{
    LoadedCore loaded("llama-spm");
    const llama_vocab* vocabulary = loaded.core.vocabulary();
    const auto tokenize = [&](std::string_view text, std::optional<bool> addSpecial, bool parseSpecial) {
        return LlamaRuntimeCore::tokenize(text, vocabulary, addSpecial, parseSpecial);
    };
    const Tokens words = tokenize("Hello world", false, false);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(tokenize("Hello world", std::nullopt, false), concatenated({{1}, words}));  // the vocabulary adds <s>
    EXPECT_EQ(tokenize("", std::nullopt, false), Tokens{1});
    EXPECT_NE(tokenize("<s>", false, false), Tokens{1});  // looks like a special token, stays text
    EXPECT_EQ(tokenize("<s>", false, true), Tokens{1});

    const std::string longText = repeated("na\u00EFve caf\u00E9 ", 500);
    EXPECT_GT(tokenize(longText, false, false).size(), 1000u);
    EXPECT_EQ(runtimeErrorOf([&] { tokenize("", false, false); }),
              LlamaRuntimeError::generationFailed("Tokenization returned no prompt tokens."));
}

// starcoder's vocabulary has fill-in-the-middle tokens: prefix 1, suffix 3, middle 2.
class FillInMiddlePromptTest : public ::testing::Test {
protected:
    std::optional<FillInMiddlePrompt> make(std::string_view prefix, std::string_view suffix,
                                           std::optional<std::string> typed, int64_t budget = 1000)
    {
        return LlamaRuntimeCore::makeFillInMiddlePrompt(prefix, suffix, typed, loaded.core.vocabulary(), budget);
    }
    Tokens tokens(std::string_view text)
    {
        return LlamaRuntimeCore::tokenize(text, loaded.core.vocabulary(), false, false);
    }

    LoadedCore loaded{"starcoder"};
};

TEST_F(FillInMiddlePromptTest, PutsPrefixAndSuffixBetweenTheModelsInfillTokens)
{
    ASSERT_EQ(llama_vocab_fim_pre(loaded.core.vocabulary()), 1);
    const std::optional<FillInMiddlePrompt> prompt = make("Hello wor", " there\n", std::string("wor"));
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->promptTokens, concatenated({{1}, tokens("Hello "), {3}, tokens(" there\n"), {2}}));
    EXPECT_EQ(prompt->promptBytes, foundation::utf8Bytes("<fim_prefix>Hello <fim_suffix> there\n<fim_middle>"));
    EXPECT_EQ(prompt->strippedPrefix, "wor");

    for (const std::optional<std::string>& typed :
         {std::optional<std::string>("xyz"), std::optional<std::string>(""), std::optional<std::string>()}) {
        const std::optional<FillInMiddlePrompt> whole = make("Hello wor", " there", typed);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->promptBytes, foundation::utf8Bytes("<fim_prefix>Hello wor<fim_suffix> there<fim_middle>"));
        EXPECT_FALSE(whole->strippedPrefix);
    }
}

TEST_F(FillInMiddlePromptTest, NeedsANonBlankSuffixAndTheModelsInfillTokens)
{
    EXPECT_FALSE(make("Hello", " \n\t\u00A0\n", std::nullopt));
    EXPECT_FALSE(make("Hello", "", std::nullopt));

    LoadedCore withoutInfill("llama-spm");
    ASSERT_LT(llama_vocab_fim_mid(withoutInfill.core.vocabulary()), 0);
    EXPECT_FALSE(LlamaRuntimeCore::makeFillInMiddlePrompt("Hello", " world", std::nullopt,
                                                          withoutInfill.core.vocabulary(), 1000));
}

TEST_F(FillInMiddlePromptTest, KeepsTheLast256PrefixAndFirst64SuffixTokensWithinTheBudget)
{
    const std::string prefix = repeated(" alpha", 1000);
    const std::string suffix = repeated(" omega", 100);
    const Tokens prefixTokens = tokens(prefix);
    const Tokens suffixTokens = tokens(suffix);
    ASSERT_GE(prefixTokens.size(), 1000u);
    ASSERT_GE(suffixTokens.size(), 100u);

    const std::optional<FillInMiddlePrompt> prompt = make(prefix, suffix, std::nullopt, 323);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->promptTokens, concatenated({{1},
                                                  Tokens(prefixTokens.end() - 256, prefixTokens.end()),
                                                  {3},
                                                  Tokens(suffixTokens.begin(), suffixTokens.begin() + 64),
                                                  {2}}));
    EXPECT_FALSE(make(prefix, suffix, std::nullopt, 322));
}

TEST_F(FillInMiddlePromptTest, APrefixThatIsOnlyTheTypedWordCannotBeTokenized)
{
    EXPECT_EQ(runtimeErrorOf([&] { make("wor", " there", std::string("wor")); }),
              LlamaRuntimeError::generationFailed("Tokenization returned no prompt tokens."));
}

TEST(PreparePromptTest, UsesTheFillInMiddlePromptWhenTheModelCanBuildOne)
{
    LoadedCore loaded("starcoder");
    LlamaGenerationOptions options = testOptions();
    options.sampling.requiredPrefix = "wor";
    options.sampling.fillInMiddleContext = LlamaFillInMiddleContext{"Hello wor", " there"};
    const FillInMiddlePrompt infill = *LlamaRuntimeCore::makeFillInMiddlePrompt(
        "Hello wor", " there", options.sampling.requiredPrefix, loaded.core.vocabulary(), 1000);

    const LlamaRuntimeCore::PreparedPrompt prepared = loaded.core.preparePrompt("ignored prompt", 5, options);
    EXPECT_EQ(prepared.request.promptTokens, infill.promptTokens);
    EXPECT_EQ(prepared.request.promptBytes, infill.promptBytes);
    EXPECT_EQ(prepared.request.cachedPrefixBytes, 5);
    EXPECT_EQ(prepared.request.samplingFingerprint, options.sampling);
    EXPECT_EQ(prepared.prefixToStrip, "wor");

    // A blank suffix gives no fill-in-the-middle prompt: the plain prompt is used.
    options.sampling.fillInMiddleContext = LlamaFillInMiddleContext{"Hello wor", "  \n"};
    const LlamaRuntimeCore::PreparedPrompt plain = loaded.core.preparePrompt("Hello wor", 5, options);
    EXPECT_EQ(plain.request.promptBytes, foundation::utf8Bytes("Hello wor"));
    EXPECT_FALSE(plain.prefixToStrip);
}

TEST(PreparePromptTest, ConstrainedDecodingTakesTheTypedPrefixOffThePlainPrompt)
{
    LoadedCore loaded("llama-spm");
    LlamaGenerationOptions options = testOptions();
    options.sampling.requiredPrefix = " wor";

    const LlamaRuntimeCore::PreparedPrompt sampled = loaded.core.preparePrompt("Hello wor", 3, options);
    EXPECT_EQ(sampled.request.promptBytes, foundation::utf8Bytes("Hello wor"));
    EXPECT_FALSE(sampled.prefixToStrip);

    options.sampling.constrainedDecodingEnabled = true;
    const LlamaRuntimeCore::PreparedPrompt constrained = loaded.core.preparePrompt("Hello wor", 3, options);
    EXPECT_EQ(constrained.request.promptBytes, foundation::utf8Bytes("Hello"));
    EXPECT_EQ(constrained.request.promptTokens,
              LlamaRuntimeCore::tokenize("Hello", loaded.core.vocabulary(), std::nullopt, false));
    EXPECT_EQ(constrained.prefixToStrip, " wor");
    EXPECT_EQ(constrained.request.cachedPrefixBytes, 3);

    options.sampling.requiredPrefix = "xyz";  // not at the end of the prompt
    EXPECT_EQ(loaded.core.preparePrompt("Hello wor", 3, options).request.promptBytes,
              foundation::utf8Bytes("Hello wor"));
}

TEST(PreparePromptTest, KeepsTheTokensThatFitBesideThePredictionAndDropsTheHint)
{
    LoadedCore loaded("llama-spm");
    const std::string prompt = "Hello world, this is a prompt of many tokens";
    const Tokens all = LlamaRuntimeCore::tokenize(prompt, loaded.core.vocabulary(), std::nullopt, false);
    LlamaGenerationOptions options = testOptions();

    options.sampling.maxPredictionTokens = 250;  // the window of 256 leaves 6
    LlamaRuntimeCore::PreparedPrompt prepared = loaded.core.preparePrompt(prompt, 9, options);
    EXPECT_EQ(prepared.request.promptTokens, Tokens(all.end() - 6, all.end()));
    EXPECT_EQ(prepared.request.promptBytes, foundation::utf8Bytes(prompt));
    EXPECT_FALSE(prepared.request.cachedPrefixBytes);

    options.sampling.maxPredictionTokens = 400;  // at least one token always fits
    prepared = loaded.core.preparePrompt(prompt, 9, options);
    EXPECT_EQ(prepared.request.promptTokens, Tokens{all.back()});

    options.sampling.maxPredictionTokens = 8;
    prepared = loaded.core.preparePrompt(prompt, 9, options);
    EXPECT_EQ(prepared.request.promptTokens, all);
    EXPECT_EQ(prepared.request.cachedPrefixBytes, 9);
}

TEST(PreparePromptTest, NeedsALoadedModel)
{
    LlamaRuntimeCore core;
    EXPECT_EQ(runtimeErrorOf([&] { core.preparePrompt("Hello", 1, testOptions()); }),
              LlamaRuntimeError::unavailable("The llama model is not loaded."));
}

}  // namespace
}  // namespace quillora::testing
