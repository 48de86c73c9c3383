#include "input/SuggestionAcceptanceController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyCodes.h"
#include "support/KeyTapsFixture.h"

namespace quillora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::KeyTapsFixture;
namespace flag = modifierFlag;

using testing::simulatedKeyDown;

// A key the user presses.
struct Press {
    uint16_t code;
    ModifierFlags flags = 0;
};

TEST(SuggestionAcceptanceControllerTest, TakesAcceptShortcutsOnlyWhileASuggestionCanBeAccepted)
{
    struct Case {
        const char* description;
        bool acceptable;
        Press key;
        std::vector<std::string> expected;
        bool passes;
        std::function<void(SuggestionAcceptanceController&)> configure{};
    };
    const auto allOnOneChord = [](SuggestionAcceptanceController& controller) {
        controller.phraseAcceptanceModifiers = 0;
        controller.fullAcceptanceModifiers = 0;
    };
    const std::vector<Case> cases{
        {"Tab", true, {keyCode::tab}, {"accept.canAcceptSuggestion", "accept.handleAcceptKey word"}, false},
        {"Shift-Tab",
         true,
         {keyCode::tab, flag::shift},
         {"accept.canAcceptSuggestion", "accept.handleAcceptKey phrase"},
         false},
        {"Command-Tab",
         true,
         {keyCode::tab, flag::command},
         {"accept.canAcceptSuggestion", "accept.handleAcceptKey full"},
         false},
        {"Tab with Caps Lock",
         true,
         {keyCode::tab, flag::capsLock},
         {"accept.canAcceptSuggestion", "accept.handleAcceptKey word"},
         false},
        {"Tab with nothing to accept",
         false,
         {keyCode::tab},
         {"accept.canAcceptSuggestion", "accept.handlePassThroughKey other"},
         true},
        {"Control-Tab", true, {keyCode::tab, flag::control}, {"accept.handlePassThroughKey other"}, true},
        {"Option-Tab", true, {keyCode::tab, flag::option}, {"accept.handlePassThroughKey other"}, true},
        {"one chord for all three, nothing to accept",
         false,
         {keyCode::tab},
         {"accept.canAcceptSuggestion", "accept.canAcceptSuggestion", "accept.canAcceptSuggestion",
          "accept.handlePassThroughKey other"},
         true,
         allOnOneChord},
        {"one chord for all three",
         true,
         {keyCode::tab},
         {"accept.canAcceptSuggestion", "accept.handleAcceptKey full"},
         false,
         allOnOneChord},
        {"Command-Shift-3",
         true,
         {keyCode::three, flag::command | flag::shift},
         {"accept.holdForScreenshotShortcut"},
         true},
        {"Control-Command-Shift-4",
         true,
         {keyCode::four, flag::control | flag::command | flag::shift},
         {"accept.holdForScreenshotShortcut"},
         true},
        {"Command-Shift-4 set as the word shortcut",
         true,
         {keyCode::four, flag::command | flag::shift},
         {"accept.holdForScreenshotShortcut"},
         true,
         [](SuggestionAcceptanceController& controller) {
             controller.wordAcceptanceKeyCode = keyCode::four;
             controller.wordAcceptanceModifiers = flag::command | flag::shift;
         }},
        {"Option-Command-Shift-4",
         true,
         {keyCode::four, flag::option | flag::command | flag::shift},
         {"accept.handlePassThroughKey other"},
         true},
        {"a letter", true, {keyCode::a}, {"accept.handlePassThroughKey insert \"a\""}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        KeyTapsFixture fixture;
        fixture.coordinator->acceptable = test.acceptable;
        if (test.configure) {
            test.configure(*fixture.acceptance);
        }
        fixture.acceptance->start();

        fixture.press(test.key.code, test.key.flags);

        EXPECT_EQ(fixture.calls(), test.expected);
        EXPECT_EQ(fixture.keyDownsDelivered(), test.passes ? 1U : 0U);
    }
}

TEST(SuggestionAcceptanceControllerTest, AnAcceptKeyTheApplicationHasAlreadyIsNeverTaken)
{
    KeyTapsFixture fixture;
    fixture.coordinator->acceptable = true;
    fixture.acceptance->start();
    platform::InputEvent tab = simulatedKeyDown(keyCode::tab);
    tab.reachedApplication = true;
    EXPECT_EQ(fixture.acceptance->handle(platform::InputEventType::keyDown, tab), tab);
    EXPECT_THAT(fixture.calls(), ElementsAre("accept.handlePassThroughKey other"));
}

TEST(SuggestionAcceptanceControllerTest, AnAcceptKeyThatLaterKeysOvertookIsSwallowedWithoutAccepting)
{
    KeyTapsFixture fixture;
    fixture.coordinator->acceptable = true;
    fixture.acceptance->start();
    platform::InputEvent tab = simulatedKeyDown(keyCode::tab);
    tab.overtaken = true;
    EXPECT_EQ(fixture.acceptance->handle(platform::InputEventType::keyDown, tab), std::nullopt);
    EXPECT_TRUE(fixture.calls().empty()) << "nothing accepted, nothing passed";
}

TEST(SuggestionAcceptanceControllerTest, TellsTheTapsAheadWhichHeldChordsItWouldSwallow)
{
    KeyTapsFixture fixture;
    const platform::KeyChord tab{keyCode::tab, 0};
    const platform::KeyChord shiftTab{keyCode::tab, flag::shift};
    const platform::KeyChord commandTab{keyCode::tab, flag::command};
    const platform::KeyChord controlTab{keyCode::tab, flag::control};
    fixture.coordinator->acceptable = true;
    EXPECT_FALSE(fixture.eventTaps.heldChordReady(tab)) << "not started";

    fixture.acceptance->start();
    for (const platform::KeyChord chord : {tab, shiftTab, commandTab}) {
        EXPECT_TRUE(fixture.eventTaps.heldChordReady(chord)) << chord.modifiers;
    }
    EXPECT_FALSE(fixture.eventTaps.heldChordReady(controlTab)) << "no accept shortcut";
    fixture.coordinator->acceptable = false;
    EXPECT_FALSE(fixture.eventTaps.heldChordReady(tab)) << "nothing to accept";

    fixture.coordinator->acceptable = true;
    fixture.acceptance->stop();
    EXPECT_FALSE(fixture.eventTaps.heldChordReady(tab)) << "stopped";
}

TEST(SuggestionAcceptanceControllerTest, ATabWithNothingToAcceptIsTypedIntoTheTextArea)
{
    KeyTapsFixture fixture;
    fixture.acceptance->start();
    fixture.type("a");
    fixture.press(keyCode::tab);
    EXPECT_EQ(fixture.fieldText(), "a\t");
}

TEST(SuggestionAcceptanceControllerTest, TheProgramsTaggedKeysCauseNoCall)
{
    KeyTapsFixture fixture;
    fixture.coordinator->acceptable = true;
    fixture.acceptance->start();
    fixture.post("\t");
    fixture.post("b");
    EXPECT_THAT(fixture.calls(), IsEmpty());
    EXPECT_EQ(fixture.fieldText(), "\tb");
}

TEST(SuggestionAcceptanceControllerTest, EveryMouseButtonPressIsToldAndPassesOn)
{
    KeyTapsFixture fixture;
    const auto textArea = fixture.standard.textEdit.textArea;
    fixture.desktop.setText(textArea, "Hello there");
    fixture.acceptance->start();
    using Button = platform::SimulatedUserInput::MouseButton;
    for (const Button button : {Button::left, Button::right, Button::other}) {
        // At the start of TextEdit's text area.
        fixture.userInput.click({82, 90}, button);
    }
    fixture.executor.runUntilIdle();
    EXPECT_THAT(fixture.calls(),
                ElementsAre("accept.handlePointerPress", "accept.handlePointerPress", "accept.handlePointerPress"));
    // The left click reached TextEdit, which put the caret where it went.
    EXPECT_EQ(fixture.desktop.textField(textArea).selection, (platform::AccessibilityRange{0, 0}));

    // The coordinator gone, clicks pass all the same.
    fixture.coordinator.reset();
    fixture.userInput.click({90, 100});
    fixture.executor.runUntilIdle();
    EXPECT_EQ(fixture.calls().size(), 3U);
}

TEST(SuggestionAcceptanceControllerTest, EditActionsSayWhatAPassedKeyDoesToTheField)
{
    using Action = KeystrokeEditAction;
    struct Case {
        const char* description;
        platform::InputEvent event;
        Action expected;
    };
    const std::vector<Case> cases{
        {"a", simulatedKeyDown(keyCode::a), Action::insert("a")},
        {"Shift-a", simulatedKeyDown(keyCode::a, flag::shift), Action::insert("A")},
        {"Option-e typing é", simulatedKeyDown(14, flag::option, "\u00E9"), Action::insert("\u00E9")},
        {"Command-A", simulatedKeyDown(keyCode::a, flag::command), Action::other()},
        {"Control-a", simulatedKeyDown(keyCode::a, flag::control), Action::other()},
        {"Delete", simulatedKeyDown(keyCode::deleteBackward), Action::deleteBackward()},
        {"Delete with Caps Lock", simulatedKeyDown(keyCode::deleteBackward, flag::capsLock), Action::deleteBackward()},
        {"Forward Delete", simulatedKeyDown(keyCode::deleteForward), Action::deleteForward()},
        {"Option-Delete", simulatedKeyDown(keyCode::deleteBackward, flag::option), Action::other()},
        {"Command-Delete", simulatedKeyDown(keyCode::deleteBackward, flag::command), Action::other()},
        {"an arrow", simulatedKeyDown(keyCode::rightArrow), Action::other()},
        {"Return", simulatedKeyDown(keyCode::returnKey), Action::other()},
        {"Escape", simulatedKeyDown(keyCode::escape), Action::other()},
        {"a key without characters", simulatedKeyDown(96, 0, ""), Action::other()},
        {"ten units", simulatedKeyDown(0, 0, "abcdefghij"), Action::insert("abcdefgh")},
        {"an emoji that the cut would split", simulatedKeyDown(0, 0, "abcdefg\U0001F44D"), Action::insert("abcdefg")},
        {"a whole emoji", simulatedKeyDown(0, 0, "\U0001F44D\U0001F3FD"), Action::insert("\U0001F44D\U0001F3FD")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        EXPECT_EQ(SuggestionAcceptanceController::editAction(test.event.keyCode, test.event.flags, test.event),
                  test.expected)
            << testing::describe(
                   SuggestionAcceptanceController::editAction(test.event.keyCode, test.event.flags, test.event));
    }
}

TEST(SuggestionAcceptanceControllerTest, StartsOnceStopsAndStaysStoppedWhenNoTapCanBeMade)
{
    KeyTapsFixture fixture;
    fixture.eventTaps.setTapCreationFails(true);
    fixture.acceptance->start();
    EXPECT_FALSE(fixture.acceptance->isRunning());
    EXPECT_THAT(fixture.eventTaps.taps(), IsEmpty());

    fixture.eventTaps.setTapCreationFails(false);
    fixture.acceptance->start();
    fixture.acceptance->start();
    EXPECT_TRUE(fixture.acceptance->isRunning());
    EXPECT_EQ(fixture.eventTaps.taps().size(), 1U);
    EXPECT_TRUE(fixture.onlyTap().isEnabled());

    fixture.acceptance->stop();
    fixture.acceptance->stop();
    EXPECT_FALSE(fixture.acceptance->isRunning());
    EXPECT_THAT(fixture.eventTaps.taps(), IsEmpty());
    fixture.type("a");
    EXPECT_THAT(fixture.calls(), IsEmpty());
}

TEST(SuggestionAcceptanceControllerTest, ADisabledTapHandlesTheNextKeyAgain)
{
    for (const auto reason :
         {platform::InputEventType::tapDisabledByTimeout, platform::InputEventType::tapDisabledByUserInput}) {
        KeyTapsFixture fixture;
        fixture.coordinator->acceptable = true;
        fixture.acceptance->start();
        fixture.eventTaps.disableTap(fixture.onlyTap(), reason);
        fixture.executor.runUntilIdle();

        fixture.press(keyCode::tab);
        EXPECT_THAT(fixture.calls(), ElementsAre("accept.canAcceptSuggestion", "accept.handleAcceptKey word"));
        EXPECT_EQ(fixture.keyDownsDelivered(), 0U);
    }
}

TEST(SuggestionAcceptanceControllerTest, WithTheCoordinatorGoneEveryKeyPasses)
{
    KeyTapsFixture fixture;
    fixture.coordinator->acceptable = true;
    fixture.acceptance->start();
    fixture.coordinator.reset();

    fixture.press(keyCode::tab);
    fixture.press(keyCode::tab, flag::option);
    fixture.press(keyCode::three, flag::command | flag::shift);
    fixture.type("a");

    EXPECT_THAT(fixture.calls(), IsEmpty());
    EXPECT_EQ(fixture.keyDownsDelivered(), 4U);
    EXPECT_EQ(fixture.fieldText(), "\t\ta");
}

}  // namespace
}  // namespace quillora
