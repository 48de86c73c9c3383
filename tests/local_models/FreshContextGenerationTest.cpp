// The one-off generation in a context of its own.

#include "RuntimeCoreTesting.h"

#include "foundation/Task.h"
#include "foundation/VirtualTimeExecutor.h"

namespace quillora::testing {
namespace {

class FreshContextGenerationTest : public ::testing::Test {
protected:
    std::string generate(const std::vector<std::string>& script,
                         const LlamaGenerationOptions& options = greedyOptions())
    {
        scriptContinuation(loaded, script);
        return loaded.core.generateInFreshContext("Summarise this", options);
    }
    RecordingLlamaApi& api() { return *loaded.api; }

    LoadedCore loaded{"llama-bpe"};
};

TEST_F(FreshContextGenerationTest, StopsAsTheGenerationLoopDoesWithoutLineRules)
{
    const struct {
        const char* name;
        std::vector<std::string> script;
        LlamaGenerationOptions options;
        std::string result;
    } cases[] = {
        {"end of generation", {"Short", " text"}, greedyOptions(), "Short text"},
        {"line breaks go on", {"\n", "Line", "\n", "more"}, greedyOptions(), "\nLine\nmore"},
        {"one-token sentence goes on", {"!", " Yes", "!", " More"}, greedyOptions(), "! Yes!"},
        {"end-of-turn marker", {"Done", "<|", "im", "_end", "|>", " more"}, greedyOptions(), "Done"},
        {"token budget", {"one", " two", " three"}, greedyOptions(2), "one two"},
        {"no budget", {"one"}, greedyOptions(0), ""},
        {"negative budget", {"one"}, greedyOptions(-3), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(generate(c.script, c.options), c.result);
        EXPECT_EQ(api().liveContexts(), 0);
        EXPECT_EQ(api().samplersFreed, api().samplerChainsCreated);
    }
}

TEST_F(FreshContextGenerationTest, LeavesThePromptCacheAlone)
{
    loaded.core.prefill("The suggestion prompt", std::nullopt, greedyOptions());
    const llama_context* cached = loaded.core.promptCache()->context.get();
    const std::vector<int32_t> cachedTokens = loaded.core.promptCache()->promptTokens;
    api().trims.clear();

    EXPECT_EQ(generate({"Short", " text"}), "Short text");
    ASSERT_TRUE(loaded.core.promptCache());
    EXPECT_EQ(loaded.core.promptCache()->context.get(), cached);
    EXPECT_EQ(loaded.core.promptCache()->promptTokens, cachedTokens);
    EXPECT_TRUE(api().trims.empty());
    EXPECT_EQ(api().liveContexts(), 1);
}

TEST(FreshContextWindow, IsAtMost2048TokensWithTheBudgetTakenFirst)
{
    LlamaRuntimeConfiguration configuration = testConfiguration();
    configuration.contextWindowTokens = 4096;
    LoadedCore loaded("llama-bpe", configuration);
    scriptContinuation(loaded, {});
    EXPECT_EQ(loaded.core.generateInFreshContext("A prompt of several tokens", greedyOptions(3000)), "");
    EXPECT_EQ(loaded.api->lastContextParameters->n_ctx, 2048u);
    ASSERT_EQ(loaded.api->decodes.size(), 1u);
    EXPECT_EQ(loaded.api->decodes[0].positions, std::vector<llama_pos>{0}) << "only the last prompt token fits";
}

TEST_F(FreshContextGenerationTest, FailuresFreeWhatWasCreated)
{
    api().failContextCreation = true;
    EXPECT_EQ(runtimeErrorOf([&] { generate({"one"}); }),
              LlamaRuntimeError::generationFailed("Unable to create a llama context."));
    api().failContextCreation = false;

    api().failingSampler = "greedy";
    EXPECT_EQ(runtimeErrorOf([&] { generate({"one"}); }),
              LlamaRuntimeError::generationFailed("Unable to initialize the greedy sampler."));
    EXPECT_EQ(api().liveContexts(), 0);
    api().failingSampler.clear();

    api().failingDecode = api().decodes.size() + 1;  // the prompt, then the first generated token
    EXPECT_EQ(runtimeErrorOf([&] {
                  generate({"one", " two"});
              }),
              LlamaRuntimeError::generationFailed("llama_decode failed while generating a continuation."));
    EXPECT_EQ(api().liveContexts(), 0);
    EXPECT_EQ(api().samplersFreed, api().samplerChainsCreated);

    loaded.core.unload();
    EXPECT_EQ(runtimeErrorOf([&] { loaded.core.generateInFreshContext("Summarise this", greedyOptions()); }),
              LlamaRuntimeError::unavailable("The llama model is not loaded."));
}

TEST_F(FreshContextGenerationTest, CancellationEndsTheLoopQuietly)
{
    foundation::VirtualTimeExecutor executor;
    std::optional<foundation::Task<std::string>> task;
    scriptContinuation(loaded, {"one", " two", " three"});
    api().beforeDecode = [&](size_t index) {
        if (index == 1) {
            task->cancel();  // while the first generated token is decoded
        }
    };
    const auto oneOff = [](LlamaRuntimeCore& core) {
        return core.generateInFreshContext("Summarise this", greedyOptions());
    };
    task = foundation::Task<std::string>::run(
        [&]() -> foundation::Task<std::string> { co_return co_await loaded.core.perform(oneOff); });
    ASSERT_TRUE(executor.runUntil([&] { return task->isFinished(); }));
    EXPECT_EQ(task->value(), "one");
    EXPECT_EQ(api().liveContexts(), 0);
}

}  // namespace
}  // namespace quillora::testing
