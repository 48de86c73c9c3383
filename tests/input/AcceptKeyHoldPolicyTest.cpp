#include "input/AcceptKeyHoldPolicy.h"

#include "core/SuggestionSettingsModel.h"
#include "foundation/Published.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/KeyCodes.h"
#include "platform/sim/InMemoryUserDefaults.h"
#include "platform/sim/SimulatedEventTaps.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quillora {
namespace {

using platform::KeyChord;

const KeyChord tab{keyCode::tab, 0};
const KeyChord shiftTab{keyCode::tab, modifierFlag::shift};
const KeyChord ctrlTab{keyCode::tab, modifierFlag::command};
const KeyChord controlSpace{keyCode::space, modifierFlag::control};

struct AcceptKeyHoldPolicyTest : ::testing::Test {
    AcceptKeyHoldPolicyTest() { policy.start(overlay.publisher()); }

    void show() { overlay.set(OverlayState::visible("fox", {})); }
    void hide() { overlay.set(OverlayState::hidden("Overlay idle.")); }
    std::set<KeyChord> held() const { return eventTaps.heldKeyChords(); }

    foundation::VirtualTimeExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    platform::InMemoryUserDefaults userDefaults;
    SuggestionSettingsModel settings{userDefaults};
    platform::SimulatedEventTaps eventTaps{executor};
    foundation::Published<OverlayState> overlay{OverlayState::hidden("Overlay idle.")};
    std::vector<std::string> lines;
    AcceptKeyHoldPolicy policy{eventTaps, settings, executor,
                               [this](std::string_view line) { lines.emplace_back(line); }};
};

TEST_F(AcceptKeyHoldPolicyTest, HoldsTheShortcutsWhileTheOverlayShowsAndOneSecondAfter)
{
    executor.runUntilIdle();
    EXPECT_TRUE(held().empty());

    show();
    EXPECT_EQ(held(), (std::set{tab, shiftTab, ctrlTab})) << "at once";
    executor.advance(5.0);
    hide();
    executor.advance(0.9);
    EXPECT_EQ(held().size(), 3U) << "5.9 s";
    executor.advance(0.1);
    EXPECT_TRUE(held().empty()) << "6.0 s";
    EXPECT_FALSE(policy.isHolding());

    show();
    executor.advance(5.0);
    hide();
    executor.advance(0.5);
    show();
    executor.advance(0.5);
    hide();
    executor.advance(0.9);
    EXPECT_EQ(held().size(), 3U) << "shown again before the second was up";
    executor.advance(0.1);
    EXPECT_TRUE(held().empty());
}

TEST_F(AcceptKeyHoldPolicyTest, HoldsBeforeTheOverlayShowsOnlyWhileStarted)
{
    // The overlay is about to show: an accept key pressed the instant it shows is held already.
    policy.holdBeforeShowing();
    EXPECT_EQ(held(), (std::set{tab, shiftTab, ctrlTab}));
    // A show that does not come lets go after the second as any hidden overlay does.
    executor.advance(0.9);
    EXPECT_EQ(held().size(), 3U);
    hide();
    executor.advance(1.0);
    EXPECT_TRUE(held().empty());

    policy.stop();
    policy.holdBeforeShowing();
    EXPECT_TRUE(held().empty()) << "stopped";
}

TEST_F(AcceptKeyHoldPolicyTest, FollowsShortcutChangesReportsEachTakenChordOnceAndLetsGoOnStop)
{
    eventTaps.setKeyChordTaken(ctrlTab, true);
    show();
    EXPECT_EQ(held(), (std::set{tab, shiftTab}));
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("full shortcut \"Ctrl+Tab\""), std::string::npos) << lines[0];

    settings.setAcceptanceShortcut(ShortcutType::phrase, keyCode::space, modifierFlag::control, "Super+Space");
    executor.runUntilIdle();
    EXPECT_EQ(held(), (std::set{tab, controlSpace}));
    EXPECT_EQ(eventTaps.takenKeyChords().value(), std::vector{ctrlTab});
    EXPECT_EQ(lines.size(), 1U) << "logged once";

    hide();
    executor.advance(1.0);
    show();
    EXPECT_EQ(lines.size(), 1U) << "logged once across holds";

    policy.stop();
    EXPECT_TRUE(held().empty());
    show();
    hide();
    settings.setAcceptanceShortcut(ShortcutType::word, keyCode::space, 0, "Space");
    executor.runAll();
    EXPECT_TRUE(held().empty()) << "a stopped policy follows nothing";
}

}  // namespace
}  // namespace quillora
