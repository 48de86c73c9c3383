#include "context/LlamaVisualContextSummarizer.h"

#include "foundation/VirtualTimeExecutor.h"
#include "support/ScriptedLlamaRuntimeManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillora {
namespace {

using testing::ScriptedLlamaRuntimeManager;

class LlamaVisualContextSummarizerTest : public ::testing::Test {
protected:
    std::string summarize(std::string screenText)
    {
        foundation::Task<std::string> task = summarizer.summarize(std::move(screenText), "Mail & Co.");
        EXPECT_TRUE(executor.runUntil([&] { return task.isFinished(); }));
        return task.value();
    }

    foundation::VirtualTimeExecutor executor;
    std::shared_ptr<ScriptedLlamaRuntimeManager> runtime = std::make_shared<ScriptedLlamaRuntimeManager>();
    LlamaVisualContextSummarizer summarizer{runtime};
};

TEST_F(LlamaVisualContextSummarizerTest, SendsTheThirteenLinePromptForEightyTokensAtTemperatureZero)
{
    runtime->writeTexts({"  The team plans the launch.\n\n"});
    EXPECT_EQ(summarize("Launch\n  Launch\t\n\nLaunch\nDate"), "The team plans the launch.");
    ASSERT_EQ(runtime->calls().size(), 1u);
    const ScriptedLlamaRuntimeManager::Call call = runtime->calls()[0];
    EXPECT_EQ(call.operation, ScriptedLlamaRuntimeManager::Operation::generateStandalone);
    EXPECT_EQ(call.options.sampling.maxPredictionTokens, 80);
    EXPECT_EQ(call.options.sampling.temperature, 0);
    EXPECT_EQ(call.prompt,
              "Task: Write a concise, 4-sentence summary of what the provided text from the application 'Mail & Co.' "
              "is about.\n"
              "\n"
              "Rules:\n"
              "1. Output exactly and ONLY the summary text.\n"
              "2. DO NOT add conversational filler (e.g., 'Here is the summary').\n"
              "3. DO NOT add extra instructions or meta-commentary.\n"
              "4. DO NOT repeat the prompt.\n"
              "\n"
              "--- START SCREEN TEXT ---\n"
              "Launch\n"
              "\n"
              "Date\n"
              "--- END SCREEN TEXT ---\n"
              "\n"
              "Summary:");
}

TEST_F(LlamaVisualContextSummarizerTest, RepeatedScreenLinesAndRepeatedSummaryBlocksAreDropped)
{
    struct Case {
        std::string text, expected;
    };
    for (const Case& test : std::vector<Case>{
             {"A\nA\nA", "A"},
             {"A\n\nA\n \nA\nB\nA", "A\n\n \nB\nA"},
             {" A\nA \n\tA\t", " A"},
             {"A\nB\nA\nB", "A\nB\nA\nB"},
         })
        EXPECT_EQ(LlamaVisualContextSummarizer::withoutRepeatedLines(test.text), test.expected) << test.text;

    for (const Case& test : std::vector<Case>{
             {"A\nB\nC\nB\nC\nD", "A\nB\nC"},
             {" X \n\n X\n X ", "X\nX\nX"},
             {"A\nB\nC\nD", "A\nB\nC\nD"},
             {"A\nB\nA\nB\nC", "A\nB"},
             {"A\nB\nC\nC", "A\nB\nC"},
         })
        EXPECT_EQ(LlamaVisualContextSummarizer::cleanedSummary(test.text), test.expected) << test.text;
}

TEST_F(LlamaVisualContextSummarizerTest, FailuresAndGenerationsLongerThanThreeSecondsGiveEmptyText)
{
    runtime->failNextOperationWith(std::make_exception_ptr(std::runtime_error("model missing")));
    EXPECT_EQ(summarize("Launch date"), "");

    runtime->writeTexts({"Too late."});
    runtime->pauseBeforeTexts({0});
    foundation::Task<std::string> task = summarizer.summarize("Launch date", "Notes");
    ASSERT_TRUE(executor.runUntil([&] { return runtime->calls().size() == 2; }));
    ASSERT_TRUE(runtime->waitUntilPaused());
    executor.advance(2.9);
    EXPECT_FALSE(task.isFinished());
    executor.advance(0.2);
    // The worker sees the cancellation once it goes on; without it the text would be returned.
    runtime->resume();
    ASSERT_TRUE(executor.runUntil([&] { return task.isFinished(); }));
    EXPECT_EQ(task.value(), "");
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

}  // namespace
}  // namespace quillora
