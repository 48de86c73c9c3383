#include "foundation/WorkQueue.h"
#include "foundation/SerialExecutor.h"
#include "foundation/VirtualTimeExecutor.h"
#include "support/DebugOutputCapture.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillora::foundation {
namespace {

// A one-shot latch that a test opens to let a blocked worker job go on.
class Gate {
public:
    void open() { promise_.set_value(); }
    void wait() const { future_.wait(); }

private:
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
};

struct Hop {
    std::thread::id worker;
    bool resumedOnMain = false;
};

TEST(WorkQueueTest, BackgroundWorkResumesTheTaskOnTheMainThread)
{
    VirtualTimeExecutor executor;
    Task<Hop> task = Task<Hop>::run([&executor]() -> Task<Hop> {
        Hop hop;
        hop.worker = co_await WorkQueue::background().perform([] { return std::this_thread::get_id(); });
        hop.resumedOnMain = executor.isMainThread();
        co_return hop;
    });
    ASSERT_TRUE(executor.runUntil([&] { return task.isFinished(); }));
    EXPECT_NE(task.value().worker, std::this_thread::get_id());
    EXPECT_TRUE(task.value().resumedOnMain);
}

TEST(WorkQueueTest, WorkErrorsAreRethrownInTheAwaitingTask)
{
    VirtualTimeExecutor executor;
    SerialExecutor serial;
    for (WorkQueue* queue : {&WorkQueue::background(), static_cast<WorkQueue*>(&serial)}) {
        testing::DebugOutputCapture debug;
        Task<std::string> task = Task<std::string>::run([queue]() -> Task<std::string> {
            try {
                co_await queue->perform([] { throw std::runtime_error("decode failed"); });
            } catch (const std::runtime_error& error) {
                co_return error.what();
            }
            co_return "no error";
        });
        ASSERT_TRUE(executor.runUntil([&] { return task.isFinished(); }));
        EXPECT_EQ(task.value(), "decode failed");
        EXPECT_EQ(debug.takeLines(), std::vector<std::string>{}) << "the task handled it";
    }
}

TEST(WorkQueueTest, ErrorOfASubmittedJobIsLoggedOnceWithItsNameAndTheWorkerGoesOn)
{
    WorkQueue pool(2);
    SerialExecutor serial;
    for (WorkQueue* queue : {&pool, static_cast<WorkQueue*>(&serial)}) {
        testing::DebugOutputCapture debug;
        queue->submit("profile build", [] { throw std::runtime_error("corrupt profile"); }).wait();
        std::atomic<bool> nextRan{false};
        queue->submit([&] { nextRan = true; }).wait();
        queue->submit([] { throw 42; }).wait();
        EXPECT_TRUE(nextRan);
        EXPECT_EQ(debug.takeLines(),
                  (std::vector<std::string>{"[WorkQueue] job \"profile build\" ended with an error: corrupt profile",
                                            "[WorkQueue] job \"unnamed job\" ended with an error: an unknown error"}));
    }
}

TEST(WorkQueueTest, SerialExecutorRunsJobsOneAtATimeInOrderOnOneThread)
{
    VirtualTimeExecutor executor;
    SerialExecutor serial;
    std::vector<int> order;  // touched only by the serial worker until the task has finished
    std::vector<std::thread::id> threads;
    Task<bool> task = Task<bool>::run([&]() -> Task<bool> {
        std::vector<JobHandle> handles;
        for (int index = 0; index < 5; ++index) {
            handles.push_back(serial.submit([&, index] {
                order.push_back(index);
                threads.push_back(std::this_thread::get_id());
            }));
        }
        co_await serial.perform([&] {
            order.push_back(5);
            threads.push_back(std::this_thread::get_id());
        });
        co_return executor.isMainThread();
    });
    ASSERT_TRUE(executor.runUntil([&] { return task.isFinished(); }));
    EXPECT_TRUE(task.value());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (const std::thread::id& thread : threads) {
        EXPECT_EQ(thread, threads.front());
    }
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

TEST(WorkQueueTest, CancelledTaskGetsCancellationAtOnceAndItsPendingJobNeverRuns)
{
    VirtualTimeExecutor executor;
    SerialExecutor serial;
    Gate blocker;
    const JobHandle busy = serial.submit([&] { blocker.wait(); });
    std::atomic<bool> ran{false};
    Task<void> task = Task<void>::run([&]() -> Task<void> { co_await serial.perform([&] { ran = true; }); });
    executor.runUntilIdle();  // the task is now waiting behind the busy job

    task.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished()) << "woken without waiting for the worker";
    EXPECT_THROW(task.value(), CancellationError);

    blocker.open();
    busy.wait();
    const JobHandle after = serial.submit([] {});
    after.wait();  // the cancelled job would have run before this one
    EXPECT_FALSE(ran);
}

TEST(WorkQueueTest, RunningJobSeesTheAwaitingTasksCancellationAndFinishes)
{
    VirtualTimeExecutor executor;
    SerialExecutor serial;
    Gate started;
    Gate proceed;
    Task<std::string> task = Task<std::string>::run([&]() -> Task<std::string> {
        co_return co_await serial.perform([&] {
            started.open();
            proceed.wait();
            return std::string(isCurrentTaskCancelled() ? "saw cancellation" : "not cancelled");
        });
    });
    executor.runUntilIdle();
    started.wait();
    task.cancel();  // too late to drop the job: it decides what to do
    proceed.open();
    ASSERT_TRUE(executor.runUntil([&] { return task.isFinished(); }));
    EXPECT_EQ(task.value(), "saw cancellation");
}

TEST(WorkQueueTest, PerformFromAnAlreadyCancelledTaskNeverRunsTheWork)
{
    VirtualTimeExecutor executor;
    bool ran = false;
    Task<void> task =
        Task<void>::run([&]() -> Task<void> { co_await WorkQueue::background().perform([&] { ran = true; }); });
    task.cancel();
    executor.runUntilIdle();
    EXPECT_THROW(task.value(), CancellationError);
    EXPECT_FALSE(ran);
}

TEST(WorkQueueTest, SubmittedJobsCanBeCancelledUntilTheyStartAndWaitedFor)
{
    SerialExecutor serial;
    Gate blocker;
    std::atomic<bool> cancelledRan{false};
    std::atomic<bool> sawCancellation{false};
    Gate running;
    const JobHandle first = serial.submit([&] {
        running.open();
        blocker.wait();
        sawCancellation = isCurrentTaskCancelled();
    });
    const JobHandle second = serial.submit([&] { cancelledRan = true; });
    running.wait();
    second.cancel();
    EXPECT_TRUE(second.isCancelled());
    EXPECT_TRUE(second.waitFor(0)) << "a dropped job is settled at once";
    EXPECT_FALSE(first.waitFor(0));

    first.cancel();  // already running: it sees the flag
    blocker.open();
    first.wait();
    EXPECT_TRUE(sawCancellation);
    serial.submit([] {}).wait();
    EXPECT_FALSE(cancelledRan);
}

TEST(WorkQueueTest, DestroyingAQueueDropsJobsThatHaveNotStarted)
{
    VirtualTimeExecutor executor;
    Gate blocker;
    Gate running;
    std::atomic<bool> pendingRan{false};
    auto serial = std::make_unique<SerialExecutor>();
    serial->submit([&] {
        running.open();
        blocker.wait();
    });
    Task<void> waiter = Task<void>::run([&]() -> Task<void> { co_await serial->perform([&] { pendingRan = true; }); });
    executor.runUntilIdle();
    running.wait();

    // The destructor drops the pending job, then waits for the running one to finish.
    std::thread destroyer([&] { serial.reset(); });
    ASSERT_TRUE(executor.runUntil([&] { return waiter.isFinished(); }));
    EXPECT_THROW(waiter.value(), CancellationError);
    blocker.open();
    destroyer.join();
    EXPECT_FALSE(pendingRan);
}

TEST(WorkQueueTest, ManyThreadsSubmittingLoseNothing)
{
    WorkQueue queue(3);
    std::atomic<int> count{0};
    std::vector<std::thread> submitters;
    std::vector<std::vector<JobHandle>> handles(4);
    for (std::size_t thread = 0; thread < handles.size(); ++thread) {
        submitters.emplace_back([&, thread] {
            for (int index = 0; index < 500; ++index) {
                handles[thread].push_back(queue.submit([&] { ++count; }));
            }
        });
    }
    for (std::thread& thread : submitters) {
        thread.join();
    }
    for (const auto& list : handles) {
        for (const JobHandle& handle : list) {
            handle.wait();
        }
    }
    EXPECT_EQ(count.load(), 2000);
}

}  // namespace
}  // namespace quillora::foundation
