// The keyboard input-source monitor over scripted input sources: what it reads at
// construction, and how each selection notice reaches the published value on the main thread.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/VirtualTimeExecutor.h"
#include "input/KeyboardInputSourceMonitor.h"
#include "platform/sim/ScriptedKeyboardInputSources.h"

namespace quillora {
namespace {

using platform::KeyboardInputSource;
using ::testing::ElementsAre;

const KeyboardInputSource japanese{"com.apple.inputmethod.Kotoeri.RomajiTyping.Japanese"};
const KeyboardInputSource usLayout{"com.apple.keylayout.US"};

struct MonitorTest : ::testing::Test {
    foundation::VirtualTimeExecutor executor;
    platform::ScriptedKeyboardInputSources inputSources;
};

TEST_F(MonitorTest, ConstructionReadsTheSelectedSource)
{
    struct Case {
        const char* description;
        std::optional<KeyboardInputSource> source;
        bool composing;
    };
    const std::vector<Case> cases{
        {"plain layout", usLayout, false},
        {"Japanese input method", japanese, true},
        {"no source", std::nullopt, false},
        {"source without identifier", KeyboardInputSource{std::nullopt}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        inputSources.select(test.source);
        const auto monitor = KeyboardInputSourceMonitor::create(inputSources);
        EXPECT_EQ(monitor->isComposingIMEActive.value(), test.composing);
    }
}

TEST_F(MonitorTest, ASelectionIsStoredOnlyWhenTheMainThreadRunsAndEveryNoticePublishes)
{
    const auto monitor = KeyboardInputSourceMonitor::create(inputSources);
    std::vector<bool> published;
    const foundation::Subscription subscription =
        monitor->isComposingIMEActive.publisher().sink([&published](bool value) { published.push_back(value); });

    inputSources.select(japanese);
    EXPECT_FALSE(monitor->isComposingIMEActive.value());
    executor.runUntilIdle();
    EXPECT_TRUE(monitor->isComposingIMEActive.value());

    inputSources.select(japanese);
    executor.runUntilIdle();
    inputSources.select(usLayout);
    executor.runUntilIdle();
    EXPECT_FALSE(monitor->isComposingIMEActive.value());
    EXPECT_THAT(published, ElementsAre(false, true, true, false));
}

TEST_F(MonitorTest, ANoticeFromAnotherThreadIsStoredOnTheMainThread)
{
    const auto monitor = KeyboardInputSourceMonitor::create(inputSources);
    std::vector<std::thread::id> storingThreads;
    const foundation::Subscription subscription = monitor->isComposingIMEActive.publisher().sink(
        [&storingThreads](bool) { storingThreads.push_back(std::this_thread::get_id()); });

    std::thread([this] { inputSources.select(japanese); }).join();
    EXPECT_FALSE(monitor->isComposingIMEActive.value());
    executor.runUntilIdle();

    EXPECT_TRUE(monitor->isComposingIMEActive.value());
    EXPECT_THAT(storingThreads, ElementsAre(std::this_thread::get_id(), std::this_thread::get_id()));
}

// The scripted sources, counting the subscriptions that are still open.
class CountingInputSources final : public platform::KeyboardInputSources {
public:
    explicit CountingInputSources(platform::ScriptedKeyboardInputSources& sources) : sources_(sources) {}

    int openSubscriptions = 0;

    std::optional<KeyboardInputSource> currentKeyboardInputSource() override
    {
        return sources_.currentKeyboardInputSource();
    }
    foundation::Subscription observeSelectionChanges(std::function<void()> callback) override
    {
        ++openSubscriptions;
        return foundation::Subscription(
            [this, inner = sources_.observeSelectionChanges(std::move(callback))]() mutable {
                --openSubscriptions;
                inner.cancel();
            });
    }

private:
    platform::ScriptedKeyboardInputSources& sources_;
};

TEST_F(MonitorTest, TeardownEndsTheSubscriptionAndATaskStillQueuedFindsNothing)
{
    CountingInputSources counting(inputSources);
    auto monitor = KeyboardInputSourceMonitor::create(counting);
    EXPECT_EQ(counting.openSubscriptions, 1);

    inputSources.select(japanese);
    monitor.reset();
    EXPECT_EQ(counting.openSubscriptions, 0);
    inputSources.select(usLayout);
    executor.runUntilIdle();
}

}  // namespace
}  // namespace quillora
