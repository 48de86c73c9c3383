#include "foundation/RunLoopExecutor.h"
#include "foundation/Task.h"
#include "foundation/WorkQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quillora::foundation {
namespace {

TEST(RunLoopExecutorTest, RunsPostsFromManyThreadsInPerThreadOrderUntilStopped)
{
    RunLoopExecutor loop;
    MainExecutor::Scope scope(loop);
    constexpr int threadCount = 6;
    constexpr int postsPerThread = 1000;
    std::vector<std::vector<int>> received(threadCount);
    std::thread coordinator([&] {
        std::vector<std::thread> posters;
        for (int thread = 0; thread < threadCount; ++thread) {
            posters.emplace_back([&, thread] {
                for (int index = 0; index < postsPerThread; ++index) {
                    loop.post([&, thread, index] { received[thread].push_back(index); });
                }
            });
        }
        for (std::thread& poster : posters) {
            poster.join();
        }
        loop.post([&] { loop.stop(); });  // queued after every other post
    });
    loop.run();
    coordinator.join();

    for (int thread = 0; thread < threadCount; ++thread) {
        ASSERT_EQ(received[thread].size(), static_cast<std::size_t>(postsPerThread));
        for (int index = 0; index < postsPerThread; ++index) {
            ASSERT_EQ(received[thread][static_cast<std::size_t>(index)], index);
        }
    }
}

TEST(RunLoopExecutorTest, RunsTasksTimersAndBackgroundHops)
{
    RunLoopExecutor loop;
    MainExecutor::Scope scope(loop);
    std::vector<std::string> log;
    loop.runAfter(0, [&] { log.push_back("timer"); });
    Task<void> task = Task<void>::run([&]() -> Task<void> {
        log.push_back("task started");
        co_await sleepFor(0);
        const bool workerIsMain = co_await WorkQueue::background().perform([&] { return loop.isMainThread(); });
        log.push_back(workerIsMain ? "worker was main" : "worker was not main");
        log.push_back(loop.isMainThread() ? "resumed on main" : "resumed elsewhere");
        loop.stop();
    });
    EXPECT_TRUE(log.empty());
    loop.run();
    EXPECT_TRUE(task.isFinished());
    EXPECT_EQ(log, (std::vector<std::string>{"timer", "task started", "worker was not main", "resumed on main"}));
}

TEST(RunLoopExecutorTest, StopBeforeRunMakesRunReturnAtOnce)
{
    RunLoopExecutor loop;
    loop.stop();
    loop.run();
    bool ran = false;
    loop.post([&] {
        ran = true;
        loop.stop();
    });
    loop.run();
    EXPECT_TRUE(ran);
}

Task<void> waitForever(std::shared_ptr<int> owned)
{
    co_await sleepFor(1e9);
    ++*owned;
}

TEST(RunLoopExecutorTest, DestroyingItDestroysSuspendedTasks)
{
    auto owned = std::make_shared<int>(0);
    std::weak_ptr<int> watch = owned;
    {
        RunLoopExecutor loop;
        MainExecutor::Scope scope(loop);
        Task<void> task = waitForever(std::move(owned));
        loop.post([&] { loop.stop(); });
        loop.run();
        loop.discardPendingWork();
        EXPECT_TRUE(watch.expired());
    }
}

}  // namespace
}  // namespace quillora::foundation
