#include "platform/linux/GLibMainExecutor.h"

#include "foundation/Task.h"
#include "foundation/WorkQueue.h"
#include "support/linux/MainContextWait.h"
#include "support/linux/QtApplicationForTests.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillora::platform {
namespace {

using foundation::MainExecutor;
using foundation::Task;
using testing::waitUntil;

TEST(GLibMainExecutorTest, RunsPostsFromManyThreadsInPerThreadOrder)
{
    GLibMainExecutor executor;
    MainExecutor::Scope scope(executor);
    constexpr int threadCount = 6;
    constexpr int postsPerThread = 500;
    std::vector<std::vector<int>> received(threadCount);
    bool allPosted = false;
    std::vector<std::thread> posters;
    for (int thread = 0; thread < threadCount; ++thread) {
        posters.emplace_back([&, thread] {
            for (int index = 0; index < postsPerThread; ++index) {
                executor.post([&, thread, index] { received[thread].push_back(index); });
            }
        });
    }
    std::thread([&] {
        for (std::thread& poster : posters) {
            poster.join();
        }
        executor.post([&] { allPosted = true; });  // queued after every other post
    }).join();

    ASSERT_TRUE(waitUntil([&] { return allPosted; }));
    for (int thread = 0; thread < threadCount; ++thread) {
        ASSERT_EQ(received[thread].size(), static_cast<std::size_t>(postsPerThread));
        for (int index = 0; index < postsPerThread; ++index) {
            ASSERT_EQ(received[thread][static_cast<std::size_t>(index)], index);
        }
    }
}

TEST(GLibMainExecutorTest, RunsNothingInsideTheQueuingCallAndEqualDueTimesInStartOrder)
{
    GLibMainExecutor executor;
    MainExecutor::Scope scope(executor);
    std::vector<std::string> log;
    executor.post([&] { log.push_back("posted"); });
    // Started back to back, the three zero timers share a due time with the post or follow it.
    executor.runAfter(0, [&] { log.push_back("timer 1"); });
    executor.runAfter(0, [&] { log.push_back("timer 2"); });
    executor.runAfter(-1, [&] { log.push_back("timer 3"); });
    executor.runAfter(0.02, [&] {
        log.push_back("later");
        executor.post([&] { log.push_back("posted by later"); });
        EXPECT_EQ(log.back(), "later") << "a job posted from a job waits for its turn";
    });
    const foundation::TimerHandle cancelled = executor.runAfter(0.01, [&] { log.push_back("cancelled"); });
    cancelled.cancel();
    EXPECT_TRUE(log.empty());

    ASSERT_TRUE(waitUntil([&] { return log.size() == 6; }));
    EXPECT_EQ(log, (std::vector<std::string>{"posted", "timer 1", "timer 2", "timer 3", "later", "posted by later"}));
}

Task<void> sleepAndHop(std::vector<std::string>& log, GLibMainExecutor& executor)
{
    co_await foundation::sleepFor(0.01);
    log.push_back(executor.isMainThread() ? "woke on main" : "woke elsewhere");
    const bool workerIsMain =
        co_await foundation::WorkQueue::background().perform([&] { return executor.isMainThread(); });
    log.push_back(workerIsMain ? "worker on main" : "worker off main");
    log.push_back(executor.isMainThread() ? "resumed on main" : "resumed elsewhere");
}

TEST(GLibMainExecutorTest, TaskSleepsAndResumesOnTheMainThread)
{
    GLibMainExecutor executor;
    MainExecutor::Scope scope(executor);
    std::vector<std::string> log;
    Task<void> task = sleepAndHop(log, executor);
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }));
    EXPECT_EQ(log, (std::vector<std::string>{"woke on main", "worker off main", "resumed on main"}));
}

Task<void> waitForever(std::shared_ptr<int> owned)
{
    co_await foundation::sleepFor(1e9);
    ++*owned;
}

TEST(GLibMainExecutorTest, DiscardingPendingWorkDestroysSuspendedTasks)
{
    auto owned = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = owned;
    GLibMainExecutor executor;
    MainExecutor::Scope scope(executor);
    bool posted = false;
    Task<void> task = waitForever(std::move(owned));
    executor.post([&] { posted = true; });
    ASSERT_TRUE(waitUntil([&] { return posted; }));
    EXPECT_FALSE(watch.expired());
    executor.discardPendingWork();
    EXPECT_TRUE(watch.expired());
}

TEST(GLibMainExecutorTest, RunsBesideQtQueuedEventsInsideTheQtEventLoop)
{
    testing::ensureQtGuiApplication();
    GLibMainExecutor executor;
    MainExecutor::Scope scope(executor);
    QEventLoop loop;
    std::vector<std::string> log;
    const auto finishWhenBothRan = [&] {
        if (log.size() == 2) {
            loop.quit();
        }
    };
    executor.post([&] {
        log.push_back("job");
        finishWhenBothRan();
    });
    QMetaObject::invokeMethod(
        &loop,
        [&] {
            log.push_back("qt event");
            finishWhenBothRan();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });  // a deadline, not a wait
    EXPECT_EQ(loop.exec(), 0);
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"job", "qt event"}));
}

}  // namespace
}  // namespace quillora::platform
