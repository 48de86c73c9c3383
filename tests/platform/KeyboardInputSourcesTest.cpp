#include "platform/sim/ScriptedKeyboardInputSources.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillora::platform {
namespace {

TEST(KeyboardInputSourcesTest, EachSelectionIsReportedAsMadeAndNotifiesOnTheSelectingThread)
{
    ScriptedKeyboardInputSources sources;
    std::vector<std::thread::id> notifiedOn;
    const foundation::Subscription subscription =
        sources.observeSelectionChanges([&] { notifiedOn.push_back(std::this_thread::get_id()); });

    const std::vector<std::optional<KeyboardInputSource>> selections{
        std::nullopt,
        KeyboardInputSource{std::nullopt},
        KeyboardInputSource{"com.apple.inputmethod.SCIM.ITABC"},
    };
    for (const auto& selection : selections) {
        sources.select(selection);
        EXPECT_EQ(sources.currentKeyboardInputSource(), selection);
    }

    std::thread::id selector;
    std::thread other([&] {
        selector = std::this_thread::get_id();
        sources.select(selections.back());
    });
    other.join();
    EXPECT_EQ(notifiedOn.size(), 4U) << "the same source again notifies again";
    EXPECT_EQ(notifiedOn.back(), selector);
    EXPECT_EQ(notifiedOn.front(), std::this_thread::get_id());
}

}  // namespace
}  // namespace quillora::platform
