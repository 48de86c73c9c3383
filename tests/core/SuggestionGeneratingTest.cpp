#include "core/SuggestionGenerating.h"
#include "core/SpeculativePromptPrefilling.h"
#include "core/SuggestionClientError.h"
#include "foundation/VirtualTimeExecutor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillora {
namespace {

using foundation::Task;
using foundation::VirtualTimeExecutor;

// An engine that implements only generate(request): it answers after `delay` seconds with a
// result made from the request, or fails with `failure`.
class OneShotEngine : public SuggestionGenerating {
public:
    using SuggestionGenerating::generate;

    Task<SuggestionResult> generate(SuggestionRequest request) override
    {
        ++calls;
        return answer(std::move(request), delay, failure);
    }

    double delay = 0;
    std::optional<SuggestionClientError> failure;
    int calls = 0;

private:
    static Task<SuggestionResult> answer(SuggestionRequest request, double delay,
                                         std::optional<SuggestionClientError> failure)
    {
        co_await foundation::sleepFor(delay);
        if (failure) {
            throw *failure;
        }
        co_return SuggestionResult{request.generation, "raw " + request.prefixText, "clean " + request.prefixText};
    }
};

// An engine that also offers speculative prefilling.
class PrefillingEngine : public OneShotEngine, public SpeculativePromptPrefilling {
public:
    Task<void> prefill(SuggestionRequest) override { co_return; }
    Task<void> cancelPrefill() override { co_return; }
};

SuggestionRequest requestFor(std::string prefix, uint64_t generation)
{
    SuggestionRequest request;
    request.prefixText = std::move(prefix);
    request.generation = generation;
    return request;
}

TEST(SuggestionGenerating, DefaultStreamingHandsTheFinalTextOverOnceAndReturnsTheSameResult)
{
    VirtualTimeExecutor executor;
    OneShotEngine engine;
    engine.delay = 0.2;
    std::vector<std::string> partials;

    const Task<SuggestionResult> streamed = engine.generate(requestFor("Dear", 7), [&](const std::string& text) {
        partials.push_back(text);
        return true;
    });
    const Task<SuggestionResult> plain = engine.generate(requestFor("Dear", 7));
    executor.runUntilIdle();
    EXPECT_TRUE(partials.empty()) << "nothing is handed over before the generation finishes";
    executor.advance(0.2);

    ASSERT_TRUE(streamed.isFinished());
    EXPECT_EQ(streamed.value(), plain.value());
    EXPECT_EQ(streamed.value().text, "clean Dear");
    EXPECT_EQ(partials, std::vector<std::string>{"clean Dear"});
    EXPECT_EQ(engine.calls, 2);
}

TEST(SuggestionGenerating, DefaultStreamingThrowsCancelledWhenTheCallbackDeclines)
{
    VirtualTimeExecutor executor;
    OneShotEngine engine;
    int deliveries = 0;
    const Task<SuggestionResult> streamed = engine.generate(requestFor("Hi", 1), [&](const std::string&) {
        ++deliveries;
        return false;
    });
    executor.runUntilIdle();

    ASSERT_TRUE(streamed.isFinished());
    EXPECT_EQ(deliveries, 1);
    try {
        streamed.value();
        FAIL() << "a declined result was returned";
    } catch (const SuggestionClientError& error) {
        EXPECT_EQ(error, SuggestionClientError::cancelled());
        EXPECT_EQ(error.message(), "Generation was cancelled.");
    }
}

TEST(SuggestionGenerating, DefaultStreamingPassesEngineErrorsThroughWithoutCallingBack)
{
    VirtualTimeExecutor executor;
    OneShotEngine engine;
    engine.failure = SuggestionClientError::unavailable("Add an API key in Settings.");
    bool calledBack = false;
    const Task<SuggestionResult> streamed = engine.generate(requestFor("Hi", 1), [&](const std::string&) {
        calledBack = true;
        return true;
    });
    executor.runUntilIdle();

    ASSERT_TRUE(streamed.isFinished());
    EXPECT_FALSE(calledBack);
    try {
        streamed.value();
        FAIL() << "the failure was lost";
    } catch (const SuggestionClientError& error) {
        EXPECT_EQ(error, *engine.failure);
    }
}

TEST(SuggestionGenerating, CancellingTheStreamingTaskCancelsTheGeneration)
{
    VirtualTimeExecutor executor;
    OneShotEngine engine;
    engine.delay = 5;
    bool calledBack = false;
    const Task<SuggestionResult> streamed = engine.generate(requestFor("Hi", 1), [&](const std::string&) {
        calledBack = true;
        return true;
    });
    executor.runUntilIdle();
    streamed.cancel();
    executor.runUntilIdle();  // the generation's sleep ends at once, without time passing

    ASSERT_TRUE(streamed.isFinished());
    EXPECT_THROW(streamed.value(), foundation::CancellationError);
    EXPECT_FALSE(calledBack);
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

TEST(SuggestionGenerating, ResetCachedStateDoesNothingByDefault)
{
    VirtualTimeExecutor executor;
    OneShotEngine engine;
    const Task<void> reset = engine.resetCachedState();
    executor.runUntilIdle();
    ASSERT_TRUE(reset.isFinished());
    EXPECT_NO_THROW(reset.value());
    EXPECT_EQ(engine.calls, 0);
}

TEST(SuggestionGenerating, PrefillingIsDiscoveredOnlyOnEnginesThatOfferIt)
{
    const std::shared_ptr<SuggestionGenerating> plain = std::make_shared<OneShotEngine>();
    const std::shared_ptr<SuggestionGenerating> prefilling = std::make_shared<PrefillingEngine>();
    EXPECT_EQ(std::dynamic_pointer_cast<SpeculativePromptPrefilling>(plain), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<SpeculativePromptPrefilling>(prefilling), nullptr);
}

}  // namespace
}  // namespace quillora
