// Generation after the cached prompt: the stop rules, the visible text, what the cached
// context holds afterwards, failures and cancellation.

#include "RuntimeCoreTesting.h"

#include "foundation/Task.h"
#include "foundation/Utf8.h"
#include "foundation/VirtualTimeExecutor.h"

namespace quillora::testing {
namespace {

using Pieces = std::vector<std::string>;

class GenerationLoopTest : public ::testing::Test {
protected:
    explicit GenerationLoopTest(std::string_view tokenizer = "llama-bpe") : loaded(tokenizer) {}

    std::string generate(const Pieces& script, const LlamaGenerationOptions& options = greedyOptions(),
                         const LlamaRuntimeCore::PartialTextCallback& callback = {})
    {
        scriptContinuation(loaded, script);
        mark = api().decodes.size();
        return loaded.core.generate("The prompt", 1, options, callback);
    }
    RecordingLlamaApi& api() { return *loaded.api; }
    // Single-token decodes since the last generate began.
    size_t tokenDecodes() const
    {
        size_t count = 0;
        for (size_t index = mark; index < loaded.api->decodes.size(); ++index) {
            count += loaded.api->decodes[index].positions.size() == 1 &&
                             loaded.api->decodes[index].positions[0] >= static_cast<llama_pos>(promptTokens())
                         ? 1
                         : 0;
        }
        return count;
    }
    size_t promptTokens() const { return loaded.core.promptCache()->promptTokens.size(); }

    LoadedCore loaded;
    size_t mark = 0;
};

LlamaGenerationOptions multiline(LlamaGenerationOptions options = greedyOptions())
{
    options.allowsMultilineOutput = true;
    return options;
}

TEST_F(GenerationLoopTest, StopsAtTheFirstStopRule)
{
    const struct {
        const char* name;
        Pieces script;
        LlamaGenerationOptions options;
        std::string result;
    } cases[] = {
        {"end of generation first", {}, greedyOptions(), ""},
        {"end of generation later", {"Hello", " there"}, greedyOptions(), "Hello there"},
        {"completed sentence", {"Hello", " world", ".", " Next", " one"}, greedyOptions(), "Hello world."},
        {"one-token sentence goes on", {"!", " Yes", "!", " More"}, greedyOptions(), "! Yes!"},
        {"abbreviation goes on", {"Ask", " Mr", ".", " Smith", "?"}, greedyOptions(), "Ask Mr. Smith?"},
        {"token budget", {"one", " two", " three", " four"}, greedyOptions(3), "one two three"},
        {"no budget", {"one"}, greedyOptions(0), ""},
        {"line break after visible text", {"Hello", "\n", "world"}, greedyOptions(), "Hello\n"},
        {"leading line break", {"\n", "Hello", " world"}, greedyOptions(), "\nHello"},
        {"line breaks allowed", {"\n", "Hello", "\n", "world"}, multiline(), "\nHello\nworld"},
        {"end-of-turn marker", {"Hello", "<|", "im", "_end", "|>", " user"}, greedyOptions(), "Hello"},
        {"marker at the start", {"<|", "eot", "_id", "|>", "Hi"}, greedyOptions(), ""},
        {"character split over tokens", {"I", " \xF0\x9F\xA6\x99", " you"}, greedyOptions(), "I \xF0\x9F\xA6\x99 you"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(generate(c.script, c.options), c.result);
    }
}

TEST_F(GenerationLoopTest, ACharacterSplitOverTokensIsReallySplit)
{
    const std::vector<int32_t> tokens =
        LlamaRuntimeCore::tokenize(" \xF0\x9F\xA6\x99", loaded.core.vocabulary(), false, false);
    ASSERT_GT(tokens.size(), 1u);
    EXPECT_FALSE(foundation::text::isValidUtf8(
        foundation::asChars(LlamaRuntimeCore::tokenPieceBytes(tokens.back(), loaded.core.vocabulary()))));
}

TEST_F(GenerationLoopTest, TheCallbackSeesVisibleTextAndCanStop)
{
    std::vector<std::string> seen;
    const LlamaRuntimeCore::PartialTextCallback record = [&](const std::string& text) {
        seen.push_back(text);
        return true;
    };
    EXPECT_EQ(generate({"\n", "Hello", " there", " you"}, multiline(), record), "\nHello there you");
    EXPECT_EQ(seen, (std::vector<std::string>{"\nHello", "\nHello there", "\nHello there you"}));

    seen.clear();
    const LlamaRuntimeCore::PartialTextCallback stopAtOnce = [&](const std::string& text) {
        seen.push_back(text);
        return false;
    };
    EXPECT_EQ(generate({"Hello", " there"}, greedyOptions(), stopAtOnce), "Hello");
    EXPECT_EQ(seen, std::vector<std::string>{"Hello"});
    EXPECT_EQ(tokenDecodes(), 0u) << "the token that stopped is never decoded";
}

TEST_F(GenerationLoopTest, StopAtArgmaxEndOfGenerationSamplesNothing)
{
    // The end-of-generation token is only just the most likely; sampling hot over the whole
    // vocabulary picks something else.
    const llama_token endOfGeneration = llama_vocab_eos(loaded.core.vocabulary());
    api().afterDecode = [&](llama_context* context, const RecordingLlamaApi::Decode& decode) {
        if (!decode.logitPositions.empty()) {
            float* logits = llama_get_logits_ith(context, -1);
            logits[endOfGeneration] =
                *std::max_element(logits, logits + llama_vocab_n_tokens(loaded.core.vocabulary())) + 0.01f;
        }
    };
    LlamaGenerationOptions hot = multiline(greedyOptions(1));
    hot.sampling.temperature = 100;
    hot.sampling.topK = 0;
    hot.sampling.topP = 1;
    hot.sampling.minP = 0;
    hot.sampling.seed = 7;
    mark = api().decodes.size();
    loaded.core.generate("The prompt", std::nullopt, hot, {});
    EXPECT_EQ(tokenDecodes(), 1u) << "without the switch a token is sampled and decoded";

    hot.stopAtArgmaxEOG = true;
    mark = api().decodes.size();
    EXPECT_EQ(loaded.core.generate("The prompt", std::nullopt, hot, {}), "");
    EXPECT_EQ(tokenDecodes(), 0u);
}

TEST_F(GenerationLoopTest, TheCachedContextHoldsOnlyThePromptAfterwards)
{
    EXPECT_EQ(generate({"one", " two", " three"}), "one two three");
    const size_t prompt = promptTokens();
    EXPECT_EQ(tokenDecodes(), 3u) << "decoded after the prompt, the last token too";
    ASSERT_FALSE(api().trims.empty());
    EXPECT_EQ(api().trims.back().from, static_cast<llama_pos>(prompt));
    EXPECT_EQ(api().trims.back().to, -1);
    // Sampling accepts each token into the chain once: the three, then the end of generation.
    EXPECT_EQ(api().acceptedTokens.size(), 4u);

    const int contexts = api().contextsCreated;
    EXPECT_EQ(generate({"one", " two"}), "one two");
    EXPECT_EQ(api().contextsCreated, contexts) << "the next generation reuses the prompt";
    EXPECT_EQ(api().samplersFreed, api().samplerChainsCreated);
}

TEST_F(GenerationLoopTest, AFailedTokenDecodeDropsTheCache)
{
    scriptContinuation(loaded, {"one", " two"});
    loaded.core.prefill("The prompt", std::nullopt, greedyOptions());
    api().failingDecode = api().decodes.size() + 1;  // the prompt's last token, then the first generated one
    EXPECT_EQ(runtimeErrorOf([&] { loaded.core.generate("The prompt", 1, greedyOptions(), {}); }),
              LlamaRuntimeError::generationFailed("llama_decode failed while generating a continuation."));
    EXPECT_FALSE(loaded.core.promptCache());
    EXPECT_EQ(api().liveContexts(), 0);
    EXPECT_EQ(api().samplersFreed, api().samplerChainsCreated);
}

TEST_F(GenerationLoopTest, FailuresBeforeTheLoop)
{
    api().failingSampler = "greedy";
    EXPECT_EQ(runtimeErrorOf([&] { loaded.core.generate("The prompt", 1, greedyOptions(), {}); }),
              LlamaRuntimeError::generationFailed("Unable to initialize the greedy sampler."));
    EXPECT_TRUE(loaded.core.promptCache()) << "the prompt is in the cache all the same";

    loaded.core.unload();
    EXPECT_EQ(runtimeErrorOf([&] { loaded.core.generate("The prompt", 1, greedyOptions(), {}); }),
              LlamaRuntimeError::unavailable("The llama model is not loaded."));
}

TEST_F(GenerationLoopTest, CancellationEndsTheLoopQuietly)
{
    foundation::VirtualTimeExecutor executor;
    std::optional<foundation::Task<std::string>> task;
    scriptContinuation(loaded, {"one", " two", " three", " four"});
    api().beforeDecode = [&](size_t) {
        if (!api().decodes.empty() &&
            api().decodes.back().positions == std::vector<llama_pos>{static_cast<llama_pos>(promptTokens())}) {
            task->cancel();  // while the second generated token is decoded
        }
    };
    task = foundation::Task<std::string>::run([&]() -> foundation::Task<std::string> {
        co_return co_await loaded.core.perform(&LlamaRuntimeCore::generate, std::string("The prompt"),
                                               std::optional<int64_t>(), greedyOptions(),
                                               LlamaRuntimeCore::PartialTextCallback());
    });
    ASSERT_TRUE(executor.runUntil([&] { return task->isFinished(); }));
    EXPECT_EQ(task->value(), "one two");
    EXPECT_TRUE(loaded.core.promptCache());
    EXPECT_EQ(api().trims.back().from, static_cast<llama_pos>(promptTokens()));
}

// A fill-in-the-middle prompt leaves the typed prefix out; the visible text leaves it out too
// where the model writes it again.
class InfillGenerationTest : public GenerationLoopTest {
protected:
    InfillGenerationTest() : GenerationLoopTest("starcoder") {}
};

TEST_F(InfillGenerationTest, TheTypedPrefixIsNotShownAgain)
{
    LlamaGenerationOptions options = greedyOptions();
    options.sampling.requiredPrefix = "Hello";
    options.sampling.fillInMiddleContext = LlamaFillInMiddleContext{"Say Hello", " to all"};
    EXPECT_EQ(generate({"Hello", " world", " and"}, options), "world and");
    EXPECT_EQ(generate({" there", " friend"}, options), " there friend");
}

}  // namespace
}  // namespace quillora::testing
