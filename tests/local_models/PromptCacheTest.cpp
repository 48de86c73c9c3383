// The prompt cache: which prompts reuse the cached context, what they decode again, and how
// failures, cancellation and a model memory that refuses to drop a tail are handled.

#include "RuntimeCoreTesting.h"

#include "foundation/ProcessInfo.h"
#include "foundation/Task.h"
#include "foundation/VirtualTimeExecutor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace quillora::testing {
namespace {

using Positions = std::vector<llama_pos>;

class PromptCacheTest : public ::testing::Test {
protected:
    explicit PromptCacheTest(std::string_view tokenizer = "llama-spm") : loaded(tokenizer) {}

    void prefill(const std::string& prompt, std::optional<int64_t> hint,
                 const LlamaGenerationOptions& options = testOptions())
    {
        mark = api().decodes.size();
        loaded.core.prefill(prompt, hint, options);
    }
    RecordingLlamaApi& api() { return *loaded.api; }
    // The positions decoded by the last prefill, one list per decode call.
    std::vector<Positions> decodedPositions()
    {
        std::vector<Positions> positions;
        for (size_t index = mark; index < api().decodes.size(); ++index) {
            positions.push_back(api().decodes[index].positions);
        }
        return positions;
    }
    std::vector<int32_t> tokens(const std::string& text)
    {
        return LlamaRuntimeCore::tokenize(text, loaded.core.vocabulary(), std::nullopt, false);
    }

    LoadedCore loaded;
    size_t mark = 0;
};

// "Hello world" is the tokens <s> Hello world; "Hello wor" is <s> Hello wor.
TEST_F(PromptCacheTest, AContinuingPromptDecodesOnlyWhatFollowsTheSharedTokens)
{
    const struct {
        const char* name;
        std::string first;
        std::string second;
        llama_pos keep;
        std::vector<Positions> decoded;
    } cases[] = {
        {"repeated", "Hello world", "Hello world", 2, {{2}}},
        {"extended", "Hello world", "Hello world, this", 3, {{3, 4}}},
        {"tail tokenized anew", "Hello wor", "Hello world", 2, {{2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loaded.core.clearPromptCache();
        prefill(c.first, std::nullopt);
        const int contexts = api().contextsCreated;
        api().trims.clear();

        prefill(c.second, 1);
        EXPECT_EQ(api().contextsCreated, contexts) << "the cached context is reused";
        ASSERT_EQ(api().trims.size(), 1u);
        EXPECT_EQ(api().trims[0].sequence, 0);
        EXPECT_EQ(api().trims[0].from, c.keep);
        EXPECT_EQ(api().trims[0].to, -1);
        EXPECT_EQ(decodedPositions(), c.decoded);
        EXPECT_EQ(api().decodes.back().logitPositions, Positions{c.decoded.back().back()});
        ASSERT_TRUE(loaded.core.promptCache());
        EXPECT_EQ(loaded.core.promptCache()->promptTokens, tokens(c.second));
        EXPECT_EQ(loaded.core.promptCache()->promptBytes, foundation::utf8Bytes(c.second));
    }
}

// What a context holds depends only on its tokens: other sampling settings, a typed prefix
// or text after the caret keep the shared tokens.
TEST_F(PromptCacheTest, SamplingSettingsNeverForceANewEvaluation)
{
    const auto withOptions = [](const std::function<void(LlamaGenerationOptions&)>& change) {
        LlamaGenerationOptions options = testOptions();
        change(options);
        return options;
    };
    const struct {
        const char* name;
        LlamaGenerationOptions options;
    } cases[] = {
        {"other token budget", withOptions([](auto& o) { o.sampling.maxPredictionTokens = 7; })},
        {"other context mode",
         withOptions([](auto& o) { o.sampling.contextMode = SuggestionContextMode::chatMessage; })},
        {"other seed", withOptions([](auto& o) { o.sampling.seed = 7; })},
        {"other typed prefix", withOptions([](auto& o) { o.sampling.requiredPrefix = "wor"; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefill("Hello world", std::nullopt);
        const int contexts = api().contextsCreated;
        prefill("Hello world, this", 1, c.options);
        EXPECT_EQ(api().contextsCreated, contexts);
        EXPECT_EQ(decodedPositions(), (std::vector<Positions>{{3, 4}}));
        EXPECT_EQ(loaded.core.promptCache()->samplingFingerprint, c.options.sampling);
    }
}

// A prompt that cannot reuse the cached one is evaluated whole in the kept context after its
// memory is cleared; no new context is created.
TEST_F(PromptCacheTest, APromptThatSharesNothingRefillsTheKeptContext)
{
    const struct {
        const char* name;
        std::string second;
        std::optional<int64_t> hint;
    } cases[] = {
        {"no hint", "Hello world", std::nullopt},
        {"hint of 0", "Hello world", 0},
        {"first byte differs", "hello world", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefill("Hello world", std::nullopt);
        const int contexts = api().contextsCreated;
        const int clears = api().memoryClears;
        api().trims.clear();

        prefill(c.second, c.hint);
        EXPECT_EQ(api().contextsCreated, contexts);
        EXPECT_EQ(api().memoryClears, clears + 1);
        EXPECT_EQ(api().liveContexts(), 1);
        EXPECT_TRUE(api().trims.empty());
        EXPECT_EQ(decodedPositions().front().front(), 0);
        EXPECT_EQ(loaded.core.promptCache()->promptTokens, tokens(c.second));
    }
}

// The constrained search needs a context of several sequences with room beside the prompt:
// a kept context without them is replaced once, and then serves both roads.
TEST_F(PromptCacheTest, AContextOfAnotherShapeIsRebuilt)
{
    LlamaGenerationOptions constrained = testOptions();
    constrained.sampling.constrainedDecodingEnabled = true;
    prefill("Hello world", std::nullopt);
    EXPECT_EQ(api().lastContextParameters->n_seq_max, 1u);
    EXPECT_EQ(api().lastContextParameters->n_ctx, 256u);

    prefill("Hello world, this", 1, constrained);
    EXPECT_EQ(api().contextsCreated, 2);
    EXPECT_EQ(api().liveContexts(), 1);
    EXPECT_EQ(api().lastContextParameters->n_seq_max, static_cast<uint32_t>(LlamaRuntimeCore::beamContextSequences));
    EXPECT_TRUE(api().lastContextParameters->kv_unified);
    EXPECT_EQ(api().lastContextParameters->n_ctx, 256u + 64u);
    EXPECT_EQ(decodedPositions().front().front(), 0);

    prefill("Hello world, this is", 1);
    prefill("Hello world, this is it", 1, constrained);
    EXPECT_EQ(api().contextsCreated, 2);
    EXPECT_EQ(loaded.core.promptCache()->shape,
              (LlamaRuntimeCore::ContextShape{256 + 64, LlamaRuntimeCore::beamContextSequences}));
}

TEST_F(PromptCacheTest, APromptLongerThanTheBudgetKeepsItsLastTokensAndIsNeverReused)
{
    std::string prompt;
    for (int word = 0; word < 300; ++word) {
        prompt += "word" + std::to_string(word % 7) + " ";
    }
    const std::vector<int32_t> all = tokens(prompt);
    ASSERT_GT(all.size(), 248u);  // the window of 256 less 8 tokens to predict

    prefill(prompt, 1);
    const LlamaRuntimeCore::PromptCache& cache = *loaded.core.promptCache();
    EXPECT_EQ(cache.promptTokens, std::vector<int32_t>(all.end() - 248, all.end()));
    EXPECT_EQ(cache.promptBytes, foundation::utf8Bytes(prompt));
    EXPECT_EQ(api().decodes.back().logitPositions, Positions{247});

    const int clears = api().memoryClears;
    prefill(prompt, 1);  // the cut drops the hint: evaluated whole again
    EXPECT_EQ(api().contextsCreated, 1);
    EXPECT_EQ(api().memoryClears, clears + 1);
    EXPECT_TRUE(api().trims.empty());
}

TEST_F(PromptCacheTest, AMemoryThatRefusesATrimSwitchesToFullRebuildsUntilTheNextLoad)
{
    const foundation::ProcessInfo::Override debugging({{}, {"quillora", "-quillora-debug"}});
    api().refuseTrims = true;
    ::testing::internal::CaptureStdout();
    prefill("Hello world", std::nullopt);
    prefill("Hello world", 1);
    EXPECT_TRUE(loaded.core.rejectsPartialKVTrims());
    EXPECT_EQ(api().contextsCreated, 2);
    EXPECT_EQ(decodedPositions(), (std::vector<Positions>{{0, 1, 2}}));
    prefill("Hello world", 1);  // no further attempt
    EXPECT_EQ(api().trims.size(), 1u);
    EXPECT_EQ(api().contextsCreated, 3);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[Llama cache] Model memory rejected a partial KV trim; falling back to full rebuilds.\n");

    loaded.core.unload();
    loaded.core.load(resolvedRuntime(sharedTestModel("llama-spm")), testConfiguration());
    EXPECT_FALSE(loaded.core.rejectsPartialKVTrims());
}

TEST_F(PromptCacheTest, TheRefusalIsNeverPrintedUnderTheTestHarness)
{
    const foundation::ProcessInfo::Override underTests(
        {{{"QUILLORA_TEST_HARNESS", "/tmp/x"}}, {"quillora", "-quillora-debug"}});
    api().refuseTrims = true;
    ::testing::internal::CaptureStdout();
    prefill("Hello world", std::nullopt);
    prefill("Hello world", 1);
    EXPECT_TRUE(loaded.core.rejectsPartialKVTrims());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(PromptCacheTest, AFailedEvaluationLeavesNoContext)
{
    prefill("Hello world", std::nullopt);
    api().failingDecode = api().decodes.size();
    EXPECT_EQ(runtimeErrorOf([&] { prefill("Hello world, this", 1); }),
              LlamaRuntimeError::generationFailed("llama_decode failed while evaluating the prompt."));
    EXPECT_FALSE(loaded.core.promptCache());
    EXPECT_EQ(api().liveContexts(), 0);

    api().failingDecode = api().decodes.size();  // now on the rebuild
    EXPECT_THROW(prefill("Hello world", std::nullopt), LlamaRuntimeError);
    EXPECT_FALSE(loaded.core.promptCache());
    EXPECT_EQ(api().liveContexts(), 0);
}

TEST_F(PromptCacheTest, EvaluationGoesByBatchWithLogitsForTheLastTokenOnly)
{
    auto context = loaded.core.createContext(64, 1, false);
    std::vector<int32_t> tokens(10);
    std::iota(tokens.begin(), tokens.end(), 100);
    loaded.core.evaluatePrompt(std::span(tokens).first(4), 0, context.get(), 4);
    mark = api().decodes.size();

    loaded.core.evaluatePrompt(tokens, 4, context.get(), 4);
    ASSERT_EQ(decodedPositions(), (std::vector<Positions>{{4, 5, 6, 7}, {8, 9}}));
    EXPECT_TRUE(api().decodes[mark].logitPositions.empty());
    EXPECT_EQ(api().decodes[mark + 1].logitPositions, Positions{9});

    mark = api().decodes.size();
    loaded.core.evaluatePrompt(tokens, 10, context.get(), 4);  // nothing left to evaluate
    EXPECT_TRUE(decodedPositions().empty());
}

TEST_F(PromptCacheTest, ACancelledPrefillStopsBetweenBatchesAndLeavesNoContext)
{
    foundation::VirtualTimeExecutor executor;
    std::optional<foundation::Task<void>> task;
    api().beforeDecode = [&](size_t index) {
        if (index == 1) {
            task->cancel();  // while the second batch is being decoded
        }
    };
    std::string prompt;
    for (int word = 0; word < 30; ++word) {
        prompt += " word";
    }
    task = foundation::Task<void>::run([&]() -> foundation::Task<void> {
        co_await loaded.core.perform(&LlamaRuntimeCore::prefill, prompt, std::optional<int64_t>(), testOptions());
    });
    ASSERT_TRUE(executor.runUntil([&] { return task->isFinished(); }));

    EXPECT_EQ(runtimeErrorOf([&] { task->value(); }), LlamaRuntimeError::cancelled());
    EXPECT_EQ(api().decodes.size(), 2u);
    EXPECT_FALSE(loaded.core.promptCache());
    EXPECT_EQ(api().liveContexts(), 0);
}

// Without a begin-of-sequence token "Hello" is a single token.
class OneTokenPromptCacheTest : public PromptCacheTest {
protected:
    OneTokenPromptCacheTest() : PromptCacheTest("starcoder") {}
};

TEST_F(OneTokenPromptCacheTest, IsDecodedAgainInTheSameContext)
{
    ASSERT_EQ(tokens("Hello").size(), 1u);
    prefill("Hello", std::nullopt);
    prefill("Hello", 1);
    EXPECT_EQ(api().contextsCreated, 1);
    ASSERT_EQ(api().trims.size(), 1u);
    EXPECT_EQ(api().trims[0].from, 0);
    EXPECT_EQ(decodedPositions(), (std::vector<Positions>{{0}}));
}

// The logits after a reused cache equal those of evaluating the whole prompt afresh.
TEST_F(PromptCacheTest, ReuseGivesTheLogitsOfAFreshEvaluation)
{
    const auto lastLogits = [&] {
        const float* logits = llama_get_logits_ith(loaded.core.promptCache()->context.get(), -1);
        return std::vector<float>(logits, logits + llama_vocab_n_tokens(loaded.core.vocabulary()));
    };
    const struct {
        const char* name;
        std::string first;
        std::string second;
    } cases[] = {
        {"repeated", "The quick brown fox jumps over the lazy dog", "The quick brown fox jumps over the lazy dog"},
        {"extended", "The quick brown fox jumps", "The quick brown fox jumps over the lazy dog and runs"},
        {"tail tokenized anew", "The quick brown fox jumps over the la", "The quick brown fox jumps over the lazy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefill(c.first, std::nullopt);
        const int contexts = api().contextsCreated;
        prefill(c.second, 1);
        ASSERT_EQ(api().contextsCreated, contexts) << "not reused";
        const std::vector<float> reused = lastLogits();

        const int clears = api().memoryClears;
        prefill(c.second, std::nullopt);
        ASSERT_EQ(api().memoryClears, clears + 1) << "not evaluated afresh";
        const std::vector<float> fresh = lastLogits();

        ASSERT_EQ(reused.size(), fresh.size());
        float largest = 0;
        for (size_t index = 0; index < fresh.size(); ++index) {
            largest = std::max(largest, std::abs(reused[index] - fresh[index]));
        }
        EXPECT_LE(largest, 1e-4f);
    }
}

}  // namespace
}  // namespace quillora::testing
