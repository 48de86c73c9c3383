#include "foundation/AsyncStream.h"
#include "foundation/VirtualTimeExecutor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillora::foundation {
namespace {

using Stream = AsyncStream<std::string>;

// Takes every value until the stream ends; records each one with whether it arrived on the
// main thread.
Task<void> drain(std::shared_ptr<Stream> stream, std::shared_ptr<std::vector<std::string>> taken,
                 std::thread::id mainThread)
{
    while (std::optional<std::string> value = co_await stream->next()) {
        taken->push_back(std::this_thread::get_id() == mainThread ? *value : *value + " (off the main thread)");
    }
}

TEST(AsyncStream, ValuesFromAnotherThreadArriveInOrderOnTheMainThreadThenTheEnd)
{
    VirtualTimeExecutor executor;
    const auto stream = std::make_shared<Stream>();
    const auto taken = std::make_shared<std::vector<std::string>>();
    const Task<void> consumer = drain(stream, taken, std::this_thread::get_id());
    executor.runUntilIdle();  // the consumer waits for a value

    std::vector<std::string> sent;
    for (int index = 0; index < 500; ++index) {
        sent.push_back(std::to_string(index));
    }
    std::thread producer([&] {
        for (const std::string& value : sent) {
            EXPECT_TRUE(stream->yield(value));
        }
        stream->finish();
    });
    EXPECT_TRUE(executor.runUntil([&] { return consumer.isFinished(); }, 30));
    producer.join();
    EXPECT_EQ(*taken, sent);
    EXPECT_FALSE(stream->yield("late"));
}

TEST(AsyncStream, ValuesAddedBeforeTheEndAreStillTaken)
{
    VirtualTimeExecutor executor;
    const auto stream = std::make_shared<Stream>();
    stream->yield("a");
    stream->yield("b");
    stream->finish();
    stream->finish();
    const auto taken = std::make_shared<std::vector<std::string>>();
    const Task<void> consumer = drain(stream, taken, std::this_thread::get_id());
    executor.runUntilIdle();
    ASSERT_TRUE(consumer.isFinished());
    EXPECT_EQ(*taken, (std::vector<std::string>{"a", "b"}));
}

TEST(AsyncStream, ACancelledConsumerTakesNothingMoreEvenWithValuesWaiting)
{
    for (const bool waiting : {true, false}) {
        VirtualTimeExecutor executor;
        const auto stream = std::make_shared<Stream>();
        const auto taken = std::make_shared<std::vector<std::string>>();
        const Task<void> consumer = drain(stream, taken, std::this_thread::get_id());
        executor.runUntilIdle();
        if (!waiting) {
            stream->yield("queued");  // the consumer's resumption is queued with it
        }
        consumer.cancel();
        stream->yield("after");
        executor.runUntilIdle();
        ASSERT_TRUE(consumer.isFinished()) << waiting;
        EXPECT_THROW(consumer.value(), CancellationError) << waiting;
        EXPECT_TRUE(taken->empty()) << waiting;
    }
}

}  // namespace
}  // namespace quillora::foundation
