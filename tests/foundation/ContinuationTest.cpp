#include "foundation/Continuation.h"
#include "foundation/VirtualTimeExecutor.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace quillora::foundation {
namespace {

struct Outcome {
    std::string text;
    std::thread::id resumedOn;
};

// Awaits a continuation handed to `start` and reports what it gave, or the error's message.
Task<Outcome> awaitOutcome(std::function<void(Continuation<std::string>)> start)
{
    Outcome outcome;
    try {
        outcome.text = co_await withContinuation<std::string>(start);
    } catch (const AbandonedContinuationError&) {
        outcome.text = "abandoned";
    } catch (const std::exception& error) {
        outcome.text = std::string("error: ") + error.what();
    }
    outcome.resumedOn = std::this_thread::get_id();
    co_return outcome;
}

TEST(ContinuationTest, ResumesItsTaskOnTheMainExecutorOnceWhicheverThreadGivesTheOutcome)
{
    struct Case {
        const char* name;
        std::function<void(Continuation<std::string>)> start;
        std::string expected;
    };
    std::optional<std::thread> worker;
    std::optional<Continuation<std::string>> kept;
    const Case cases[] = {
        {"value from another thread",
         [&](Continuation<std::string> continuation) {
             worker.emplace([continuation] {
                 EXPECT_TRUE(continuation.resume("first"));
                 EXPECT_FALSE(continuation.resume("second"));
                 EXPECT_FALSE(continuation.fail(std::runtime_error("late")));
             });
         },
         "first"},
        {"error from another thread",
         [&](Continuation<std::string> continuation) {
             worker.emplace([continuation] { continuation.fail(std::runtime_error("refused")); });
         },
         "error: refused"},
        {"value inside start", [](Continuation<std::string> continuation) { continuation.resume("at once"); },
         "at once"},
        {"start throws", [](Continuation<std::string>) { throw std::runtime_error("no start"); }, "error: no start"},
        {"dropped unresumed", [](Continuation<std::string>) {}, "abandoned"},
        {"last copy dropped on another thread",
         [&](Continuation<std::string> continuation) {
             worker.emplace([copy = std::move(continuation)]() mutable { (void)copy; });
         },
         "abandoned"},
        {"kept, resumed later", [&](Continuation<std::string> continuation) { kept = continuation; }, "later"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        VirtualTimeExecutor executor;
        Task<Outcome> task = awaitOutcome(testCase.start);
        executor.runUntilIdle();
        if (kept) {
            EXPECT_FALSE(task.isFinished());  // a continuation that lives keeps its task waiting
            EXPECT_FALSE(kept->isResumed());
            kept->resume("later");
            EXPECT_TRUE(kept->isResumed());
            EXPECT_FALSE(task.isFinished());  // resumed through the executor, never inside the call
            kept.reset();
        }
        ASSERT_TRUE(executor.runUntil([&] { return task.isFinished(); }, 10.0));
        if (worker) {
            worker->join();
            worker.reset();
        }
        EXPECT_EQ(task.value().text, testCase.expected);
        EXPECT_EQ(task.value().resumedOn, std::this_thread::get_id());
    }
}

TEST(ContinuationTest, VoidContinuationsResumeWithoutAValue)
{
    VirtualTimeExecutor executor;
    bool resumed = false;
    std::thread worker;
    Task<void> task = Task<void>::run([&]() -> Task<void> {
        co_await withContinuation<void>([&worker](Continuation<void> continuation) {
            worker = std::thread([continuation] { continuation.resume(); });
        });
        resumed = true;
    });
    ASSERT_TRUE(executor.runUntil([&] { return task.isFinished(); }, 10.0));
    worker.join();
    EXPECT_TRUE(resumed);
}

}  // namespace
}  // namespace quillora::foundation
