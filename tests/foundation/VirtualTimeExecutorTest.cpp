#include "foundation/VirtualTimeExecutor.h"
#include "foundation/ProcessInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quillora::foundation {
namespace {

TEST(VirtualTimeExecutorTest, InstallsItselfAndIsMainOnItsCreatingThread)
{
    EXPECT_EQ(MainExecutor::installed(), nullptr);
    {
        VirtualTimeExecutor executor;
        EXPECT_EQ(&MainExecutor::current(), &executor);
        EXPECT_TRUE(executor.isMainThread());
        bool otherThreadIsMain = true;
        std::thread([&] { otherThreadIsMain = executor.isMainThread(); }).join();
        EXPECT_FALSE(otherThreadIsMain);
    }
    EXPECT_EQ(MainExecutor::installed(), nullptr);
    EXPECT_THROW(MainExecutor::current(), std::logic_error);
}

TEST(VirtualTimeExecutorTest, NothingRunsInsideTheCallThatQueuedIt)
{
    VirtualTimeExecutor executor;
    std::vector<std::string> log;
    executor.post([&] { log.push_back("posted"); });
    executor.runAfter(0, [&] { log.push_back("zero timer"); });
    executor.runAfter(-5, [&] { log.push_back("negative timer"); });
    EXPECT_TRUE(log.empty());

    executor.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"posted", "zero timer", "negative timer"}));
}

TEST(VirtualTimeExecutorTest, TimersFireInDueOrderAndEqualTimesInSchedulingOrder)
{
    VirtualTimeExecutor executor;
    const double start = executor.uptime();
    std::vector<std::pair<std::string, double>> fired;
    const std::vector<std::pair<std::string, double>> timers = {
        {"a", 0.030}, {"b", 0.010}, {"c", 0.020}, {"d", 0.010}, {"e", 0.0}};
    for (const auto& [name, delay] : timers) {
        executor.runAfter(delay, [&, label = name] { fired.emplace_back(label, executor.uptime() - start); });
    }
    EXPECT_EQ(executor.pendingTimerCount(), 5U);

    executor.advance(0.015);
    ASSERT_EQ(fired.size(), 3U);
    executor.advance(0.015);

    const std::vector<std::string> expectedOrder = {"e", "b", "d", "c", "a"};
    const std::vector<double> expectedTimes = {0.0, 0.010, 0.010, 0.020, 0.030};
    ASSERT_EQ(fired.size(), expectedOrder.size());
    for (std::size_t index = 0; index < fired.size(); ++index) {
        EXPECT_EQ(fired[index].first, expectedOrder[index]);
        EXPECT_NEAR(fired[index].second, expectedTimes[index], 1e-9) << "each timer runs at its own due time";
    }
    EXPECT_NEAR(executor.uptime() - start, 0.030, 1e-9);
}

TEST(VirtualTimeExecutorTest, AdvanceRunsWorkQueuedDuringTheRunWhenItBecomesDue)
{
    VirtualTimeExecutor executor;
    std::vector<std::string> log;
    executor.runAfter(0.010, [&] {
        log.push_back("first");
        executor.post([&] { log.push_back("posted by first"); });
        executor.runAfter(0.005, [&] { log.push_back("chained"); });
        executor.runAfter(0.050, [&] { log.push_back("too late"); });
    });

    executor.advance(0.020);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "posted by first", "chained"}));
    EXPECT_EQ(executor.pendingTimerCount(), 1U);
}

TEST(VirtualTimeExecutorTest, SmallStepsReachATimerExactly)
{
    VirtualTimeExecutor executor;
    bool fired = false;
    executor.runAfter(0.015, [&] { fired = true; });
    executor.advance(0.005);
    executor.advance(0.005);
    EXPECT_FALSE(fired);
    executor.advance(0.005);
    EXPECT_TRUE(fired);
}

TEST(VirtualTimeExecutorTest, CancelledTimerNeverRuns)
{
    VirtualTimeExecutor executor;
    bool fired = false;
    const TimerHandle handle = executor.runAfter(1.0, [&] { fired = true; });
    handle.cancel();
    handle.cancel();
    EXPECT_EQ(executor.pendingTimerCount(), 0U);
    executor.advance(2.0);
    EXPECT_FALSE(fired);
}

TEST(VirtualTimeExecutorTest, WallClockAndUptimeMoveTogether)
{
    const WallTime start = WallTime::fromTimeIntervalSince1970(1'700'000'000.0);
    VirtualTimeExecutor executor(start, 500.0);
    EXPECT_EQ(WallTime::now(), start);
    EXPECT_DOUBLE_EQ(ProcessInfo::systemUptime(), 500.0);

    executor.advance(1.25);
    EXPECT_DOUBLE_EQ(WallTime::now().timeIntervalSince(start), 1.25);
    EXPECT_DOUBLE_EQ(ProcessInfo::systemUptime(), 501.25);

    executor.setWallTime(start - 3600.0);
    EXPECT_DOUBLE_EQ(executor.now().timeIntervalSince(start), -3600.0);
    EXPECT_DOUBLE_EQ(executor.uptime(), 501.25) << "a wall-clock change leaves the uptime alone";
}

TEST(VirtualTimeExecutorTest, PassingTimeMovesBothClocksAndRunsNothing)
{
    const WallTime start = WallTime::fromTimeIntervalSince1970(1'700'000'000.0);
    VirtualTimeExecutor executor(start, 500.0);
    std::vector<std::string> log;
    executor.post([&] { log.push_back("posted"); });
    executor.runAfter(0.010, [&] { log.push_back("timer at 10 ms"); });
    executor.runAfter(0.030, [&] { log.push_back("timer at 30 ms"); });

    executor.passTime(0.020);
    EXPECT_TRUE(log.empty());
    EXPECT_DOUBLE_EQ(executor.uptime(), 500.020);
    EXPECT_NEAR(executor.now().timeIntervalSince(start), 0.020, 1e-6);

    executor.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"posted", "timer at 10 ms"})) << "work that fell due runs in due order";
    EXPECT_DOUBLE_EQ(executor.uptime(), 500.020);
}

TEST(VirtualTimeExecutorTest, TimePassedInsideAJobIsNeverTakenBack)
{
    VirtualTimeExecutor executor(WallTime::fromTimeIntervalSince1970(0), 100.0);
    std::vector<std::pair<std::string, double>> log;
    // A job that blocks for 50 ms while the test advances by 10 ms; the timer it passed over
    // runs in the same drain, at the later time.
    executor.runAfter(0.001, [&] {
        executor.passTime(0.050);
        log.emplace_back("slow job", executor.uptime());
    });
    executor.runAfter(0.005, [&] { log.emplace_back("passed-over timer", executor.uptime()); });

    executor.advance(0.010);
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[1].first, "passed-over timer");
    EXPECT_DOUBLE_EQ(log[1].second, 100.051);
    EXPECT_DOUBLE_EQ(executor.uptime(), 100.051);

    executor.runAfter(0.001, [&] { executor.passTime(0.5); });
    EXPECT_TRUE(executor.advanceToNextTimer());
    EXPECT_DOUBLE_EQ(executor.uptime(), 100.552);
}

TEST(VirtualTimeExecutorTest, AdvanceToNextTimerAndRunAll)
{
    VirtualTimeExecutor executor;
    const double start = executor.uptime();
    int fired = 0;
    executor.runAfter(2.0, [&] { ++fired; });
    executor.runAfter(5.0, [&] { ++fired; });

    EXPECT_TRUE(executor.advanceToNextTimer());
    EXPECT_EQ(fired, 1);
    EXPECT_DOUBLE_EQ(executor.uptime() - start, 2.0);

    executor.runAll();
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(executor.advanceToNextTimer());
    EXPECT_DOUBLE_EQ(executor.uptime() - start, 5.0);
}

TEST(VirtualTimeExecutorTest, RunAllStopsATimerThatKeepsRearming)
{
    VirtualTimeExecutor executor;
    std::function<void()> rearm = [&] { executor.runAfter(1.0, [&] { rearm(); }); };
    rearm();
    EXPECT_THROW(executor.runAll(50), std::runtime_error);
}

TEST(VirtualTimeExecutorTest, DrainingFromInsideAJobIsRefused)
{
    VirtualTimeExecutor executor;
    bool refused = false;
    executor.post([&] {
        try {
            executor.runUntilIdle();
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    executor.runUntilIdle();
    EXPECT_TRUE(refused);
}

TEST(VirtualTimeExecutorTest, ConcurrentPostsFromManyThreadsAreAllRunInPerThreadOrder)
{
    VirtualTimeExecutor executor;
    constexpr int threadCount = 6;
    constexpr int postsPerThread = 1000;
    std::vector<std::vector<int>> received(threadCount);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&, thread] {
            for (int index = 0; index < postsPerThread; ++index) {
                executor.post([&, thread, index] { received[thread].push_back(index); });
            }
        });
    }
    // Drain while the threads are still posting, then once more after they are done.
    for (int round = 0; round < 20; ++round) {
        executor.runUntilIdle();
        std::this_thread::yield();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    executor.runUntilIdle();

    for (int thread = 0; thread < threadCount; ++thread) {
        ASSERT_EQ(received[thread].size(), static_cast<std::size_t>(postsPerThread)) << "thread " << thread;
        for (int index = 0; index < postsPerThread; ++index) {
            ASSERT_EQ(received[thread][static_cast<std::size_t>(index)], index) << "thread " << thread;
        }
    }
}

TEST(VirtualTimeExecutorTest, RunUntilSeesWhatAnotherThreadChangesWithoutPosting)
{
    VirtualTimeExecutor executor;
    std::atomic<bool> jobRan = false;
    std::atomic<bool> released = false;
    // The change comes after the executor ran the thread's last job, as an owner that lets go
    // of an object once its callback has been delivered.
    std::thread other([&] {
        executor.post([&] { jobRan = true; });
        while (!jobRan) {
            std::this_thread::yield();
        }
        released = true;
    });
    // The hour is the test's own time-out: the condition is read again while nothing is posted.
    EXPECT_TRUE(executor.runUntil([&] { return released.load(); }, 3600));
    other.join();
}

TEST(VirtualTimeExecutorTest, DiscardingPendingWorkDestroysJobsWithoutRunningThem)
{
    VirtualTimeExecutor executor;
    auto owned = std::make_shared<int>(1);
    std::weak_ptr<int> watch = owned;
    bool ran = false;
    executor.post([owned, &ran] { ran = true; });
    executor.runAfter(10.0, [owned = std::move(owned), &ran] { ran = true; });

    executor.discardPendingWork();
    EXPECT_TRUE(watch.expired());
    executor.runAll();
    EXPECT_FALSE(ran);
}

#ifndef NDEBUG
TEST(VirtualTimeExecutorDeathTest, MainThreadAssertionStopsCallsFromOtherThreads)
{
    VirtualTimeExecutor executor;
    assertMainThread();
    EXPECT_DEATH(std::thread([] { assertMainThread(); }).join(), "called off the main thread");
}
#endif

}  // namespace
}  // namespace quillora::foundation
