#include "foundation/Task.h"
#include "foundation/VirtualTimeExecutor.h"
#include "support/DebugOutputCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillora::foundation {
namespace {

using Log = std::vector<std::string>;

Task<int> record(Log& log, std::string name, int value)
{
    log.push_back(name);
    co_return value;
}

Task<void> sleepThenRecord(Log& log, double seconds, std::string name)
{
    log.push_back(name + " sleeps");
    try {
        co_await sleepFor(seconds);
    } catch (const CancellationError&) {
        log.push_back(name + " cancelled");
        throw;
    }
    log.push_back(name + " woke");
}

Task<int> failing(std::string message)
{
    co_await sleepFor(0.001);
    throw std::runtime_error(message);
}

Task<int> sum(Task<int> first, Task<int> second)
{
    const int a = co_await first;
    const int b = co_await second;
    co_return a + b;
}

Task<std::string> describeFailure(Task<int> task)
{
    try {
        co_await task;
        co_return "no error";
    } catch (const std::runtime_error& error) {
        co_return error.what();
    }
}

TEST(TaskTest, BodyDoesNotRunInsideTheCallThatCreatedIt)
{
    VirtualTimeExecutor executor;
    Log log;
    Task<int> task = record(log, "body", 7);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(task.isFinished());
    EXPECT_THROW(task.value(), std::logic_error);

    executor.runUntilIdle();
    EXPECT_EQ(log, Log{"body"});
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(task.value(), 7);
}

TEST(TaskTest, ZeroDelayResumesOnlyAfterWorkQueuedBeforeIt)
{
    VirtualTimeExecutor executor;
    Log log;
    Task<void> task = sleepThenRecord(log, 0, "task");
    executor.post([&] { log.push_back("posted"); });
    executor.runUntilIdle();
    EXPECT_EQ(log, (Log{"task sleeps", "posted", "task woke"}));
}

TEST(TaskTest, SleepsEndAtTheirDueTimesInOrder)
{
    VirtualTimeExecutor executor;
    Log log;
    Task<void> slow = sleepThenRecord(log, 0.020, "slow");
    Task<void> fast = sleepThenRecord(log, 0.010, "fast");
    executor.runUntilIdle();
    executor.advance(0.0099);
    EXPECT_EQ(log, (Log{"slow sleeps", "fast sleeps"}));
    executor.advance(0.0101);
    EXPECT_EQ(log, (Log{"slow sleeps", "fast sleeps", "fast woke", "slow woke"}));
}

TEST(TaskTest, CancellingAPendingSleepWakesTheTaskAtOnceWithCancellation)
{
    VirtualTimeExecutor executor;
    Log log;
    Task<void> task = sleepThenRecord(log, 60.0, "task");
    executor.runUntilIdle();
    EXPECT_EQ(executor.pendingTimerCount(), 1U);

    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    executor.runUntilIdle();  // no time passes
    EXPECT_EQ(log, (Log{"task sleeps", "task cancelled"}));
    ASSERT_TRUE(task.isFinished());
    EXPECT_THROW(task.value(), CancellationError);
    EXPECT_EQ(executor.pendingTimerCount(), 0U) << "the sleep's timer is withdrawn";
}

TEST(TaskTest, SleepOfAnAlreadyCancelledTaskThrowsWithoutWaiting)
{
    VirtualTimeExecutor executor;
    Log log;
    Task<void> task = sleepThenRecord(log, 60.0, "task");
    task.cancel();  // before the body starts: the body still runs, and sees the flag
    executor.runUntilIdle();
    EXPECT_EQ(log, (Log{"task sleeps", "task cancelled"}));
    EXPECT_THROW(task.value(), CancellationError);
}

TEST(TaskTest, AwaitingTasksGivesTheirValuesOrRethrowsTheirErrors)
{
    VirtualTimeExecutor executor;
    Log log;
    Task<int> total = sum(record(log, "a", 2), record(log, "b", 3));
    Task<std::string> failure = describeFailure(failing("engine failed"));
    executor.advance(0.001);
    EXPECT_EQ(total.value(), 5);
    EXPECT_EQ(failure.value(), "engine failed");
}

TEST(TaskTest, AwaitingAFinishedTaskDoesNotSuspend)
{
    VirtualTimeExecutor executor;
    Log log;
    Task<int> done = record(log, "done", 4);
    executor.runUntilIdle();
    Task<int> doubled = Task<int>::run([done]() -> Task<int> { co_return 2 * co_await done; });
    executor.runUntilIdle();
    EXPECT_EQ(doubled.value(), 8);
}

TEST(TaskTest, CancellingTheAwaiterDoesNotInterruptTheAwaitedTask)
{
    VirtualTimeExecutor executor;
    Log log;
    Task<void> gate = sleepThenRecord(log, 0.050, "gate");
    Task<bool> waiter = Task<bool>::run([gate]() -> Task<bool> {
        co_await gate;
        co_return isCurrentTaskCancelled();
    });
    executor.runUntilIdle();
    waiter.cancel();
    executor.runUntilIdle();
    EXPECT_FALSE(waiter.isFinished()) << "awaiting a task is not a cancellation point";

    executor.advance(0.050);
    EXPECT_EQ(waiter.value(), true);
    EXPECT_FALSE(gate.isCancelled());
}

TEST(TaskTest, DroppingEveryHandleDoesNotCancelTheTask)
{
    VirtualTimeExecutor executor;
    Log log;
    (void)sleepThenRecord(log, 1.0, "orphan");
    executor.advance(1.0);
    EXPECT_EQ(log, (Log{"orphan sleeps", "orphan woke"}));
}

TEST(TaskTest, CancellationIsVisibleInsideTheBody)
{
    VirtualTimeExecutor executor;
    Task<std::string> task = Task<std::string>::run([]() -> Task<std::string> {
        EXPECT_FALSE(isCurrentTaskCancelled());
        EXPECT_FALSE(currentCancellationToken().isCancelled());
        try {
            co_await sleepFor(1.0);
        } catch (const CancellationError&) {
        }
        EXPECT_TRUE(isCurrentTaskCancelled());
        try {
            checkCancellation();
        } catch (const CancellationError&) {
            co_return "checked";
        }
        co_return "not checked";
    });
    executor.runUntilIdle();
    EXPECT_FALSE(isCurrentTaskCancelled()) << "outside a task nothing is cancelled";
    task.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(task.value(), "checked");
}

TEST(TaskTest, CancellationHandlerForwardsCancellationToAnotherTask)
{
    VirtualTimeExecutor executor;
    Log log;
    Task<void> attempt = sleepThenRecord(log, 10.0, "attempt");
    Task<void> refinement = Task<void>::run([attempt]() -> Task<void> {
        CancellationRegistration forward = currentCancellationToken().onCancel([attempt] { attempt.cancel(); });
        co_await attempt;
    });
    executor.runUntilIdle();
    refinement.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(attempt.isCancelled());
    EXPECT_THROW(refinement.value(), CancellationError) << "the attempt's error passes through";
}

TEST(TaskTest, RunKeepsTheLambdaAndItsCapturesAliveForTheTasksLife)
{
    VirtualTimeExecutor executor;
    auto marker = std::make_shared<int>(42);
    std::weak_ptr<int> watch = marker;
    Task<std::string> task =
        Task<std::string>::run([marker = std::move(marker), text = std::string(100, 'x')]() -> Task<std::string> {
            co_await sleepFor(1.0);
            co_return text.substr(0, 3) + std::to_string(*marker);
        });
    executor.advance(1.0);
    EXPECT_EQ(task.value(), "xxx42");
    EXPECT_TRUE(watch.expired()) << "the lambda is released with the frame";
}

TEST(TaskTest, ErrorNobodyReadIsReportedOnceWhenItCanNoLongerBeRead)
{
    struct Case {
        std::string name;
        std::function<void(VirtualTimeExecutor&)> run;
        std::vector<std::string> lines;
    };
    const std::string prefix = "[Task] a task that nobody awaited ended with an error: ";
    const std::vector<Case> cases{
        {"failed, every handle dropped",
         [](VirtualTimeExecutor& executor) {
             (void)failing("engine failed");
             executor.advance(0.001);
         },
         {prefix + "engine failed"}},
        {"failed, handle kept to the end unread",
         [](VirtualTimeExecutor& executor) {
             Task<int> task = failing("kept");
             executor.advance(0.001);
         },
         {prefix + "kept"}},
        {"failed, read with value() after the frame ended",
         [](VirtualTimeExecutor& executor) {
             Task<int> task = failing("read");
             executor.advance(0.001);
             EXPECT_THROW(task.value(), std::runtime_error);
         },
         {}},
        {"failed, awaited by a task that handles it",
         [](VirtualTimeExecutor& executor) {
             Task<std::string> handler = describeFailure(failing("handled"));
             executor.advance(0.001);
         },
         {}},
        // Reported once, by the outer task that nobody awaits.
        {"failed, passed on by an awaiting task nobody awaits",
         [](VirtualTimeExecutor& executor) {
             Log log;
             (void)sum(failing("passed on"), record(log, "b", 1));
             executor.advance(0.001);
         },
         {prefix + "passed on"}},
        {"cancelled",
         [](VirtualTimeExecutor& executor) {
             Log log;
             Task<void> task = sleepThenRecord(log, 60.0, "task");
             executor.runUntilIdle();
             task.cancel();
             executor.runUntilIdle();
             EXPECT_TRUE(task.isFinished());
         },
         {}},
        {"succeeded",
         [](VirtualTimeExecutor& executor) {
             Log log;
             (void)record(log, "a", 1);
             executor.runUntilIdle();
         },
         {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testing::DebugOutputCapture debug;
        const std::size_t before = unobservedTaskErrorCount();
        {
            VirtualTimeExecutor executor;
            testCase.run(executor);
        }
        EXPECT_EQ(debug.takeLines(), testCase.lines);
        const std::size_t counted = unobservedTaskErrorCount() - before;
#ifdef NDEBUG
        EXPECT_EQ(counted, 0U) << "release builds do not count";
#else
        EXPECT_EQ(counted, testCase.lines.size());
#endif
    }
}

// Destroyed when the frame that owns it is destroyed.
struct FrameProbe {
    explicit FrameProbe(int& destroyed) : destroyed(destroyed) {}
    ~FrameProbe() { ++destroyed; }
    FrameProbe(const FrameProbe&) = delete;
    FrameProbe& operator=(const FrameProbe&) = delete;
    int& destroyed;
};

Task<void> sleepForever(int& destroyed)
{
    FrameProbe probe(destroyed);
    co_await sleepFor(1e9);
}

Task<void> awaitForever(int& destroyed, Task<void> other)
{
    FrameProbe probe(destroyed);
    co_await other;
}

TEST(TaskTest, DestroyingTheExecutorDestroysSuspendedFrames)
{
    int destroyed = 0;
    int notStartedDestroyed = 0;
    std::optional<Task<void>> keptHandle;
    {
        VirtualTimeExecutor executor;
        Task<void> sleeper = sleepForever(destroyed);
        keptHandle = awaitForever(destroyed, sleeper);
        executor.runUntilIdle();
        (void)sleepForever(notStartedDestroyed);  // queued, never started: no probe exists yet
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(notStartedDestroyed, 0);
    EXPECT_FALSE(keptHandle->isFinished());
    keptHandle->cancel();  // harmless once the executor is gone
}

TEST(TaskTest, CreatingATaskWithoutAnExecutorThrows)
{
    Log log;
    EXPECT_THROW((void)record(log, "never", 0), std::logic_error);
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace quillora::foundation
