#include "foundation/CoalescedWriter.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/VirtualTimeExecutor.h"

namespace quillora::foundation {
namespace {

// A store's state and the "file" its writes produce, with the thread each write ran on.
struct FakeStore {
    int state = 0;
    int captures = 0;
    std::mutex mutex;
    std::vector<int> written;
    std::vector<std::thread::id> writers;
    std::optional<std::shared_future<void>> holdWrites;

    CoalescedWriter::Capture capture()
    {
        return [this]() -> Job {
            ++captures;
            return [this, snapshot = state] {
                if (holdWrites) {
                    holdWrites->wait();
                }
                std::lock_guard lock(mutex);
                written.push_back(snapshot);
                writers.push_back(std::this_thread::get_id());
            };
        };
    }
};

TEST(CoalescedWriterTest, ABurstOfChangesIsCapturedOnceAtTheEndOfTheTurnAndWrittenOffTheMainThread)
{
    VirtualTimeExecutor executor;
    FakeStore store;
    CoalescedWriter writer(store.capture());
    for (int change = 1; change <= 36; ++change) {
        store.state = change;
        writer.scheduleWrite();
    }
    EXPECT_EQ(store.captures, 0) << "nothing is captured inside the turn that changed the state";
    executor.runUntilIdle();
    EXPECT_EQ(store.captures, 1);
    writer.flush();
    EXPECT_EQ(store.written, std::vector<int>{36});
    EXPECT_NE(store.writers.at(0), std::this_thread::get_id());

    // The next turn's change is a new burst; a flush with nothing waiting writes nothing.
    store.state = 37;
    writer.scheduleWrite();
    executor.runUntilIdle();
    writer.flush();
    writer.flush();
    EXPECT_EQ(store.written, (std::vector<int>{36, 37}));
}

TEST(CoalescedWriterTest, LaterStatesNeverLandBeforeEarlierOnes)
{
    VirtualTimeExecutor executor;
    FakeStore store;
    std::promise<void> release;
    store.holdWrites = release.get_future().share();
    CoalescedWriter writer(store.capture());
    for (int change = 1; change <= 5; ++change) {
        store.state = change;
        writer.scheduleWrite();
        executor.runUntilIdle();  // each change in its own turn, while the first write is held
    }
    EXPECT_EQ(store.captures, 5);
    release.set_value();
    writer.flush();
    EXPECT_EQ(store.written, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(CoalescedWriterTest, NothingScheduledIsLostWhenTheWriterGoesAwayOrNoExecutorRuns)
{
    FakeStore store;
    {
        VirtualTimeExecutor executor;
        auto writer = std::make_unique<CoalescedWriter>(store.capture());
        store.state = 1;
        writer->scheduleWrite();
        writer.reset();  // before the end of the turn: the destructor writes and waits
        EXPECT_EQ(store.written, std::vector<int>{1});
        executor.runUntilIdle();  // the end-of-turn job finds the writer gone
    }
    // Without a main executor the change is captured at once.
    CoalescedWriter writer(store.capture());
    store.state = 2;
    writer.scheduleWrite();
    EXPECT_EQ(store.captures, 2);
    writer.flush();
    EXPECT_EQ(store.written, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace quillora::foundation
