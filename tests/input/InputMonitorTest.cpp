#include "input/InputMonitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/CapturedInputEvent.h"
#include "platform/KeyCodes.h"
#include "support/KeyTapsFixture.h"

namespace quillora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = CapturedInputEvent::Kind;
using testing::KeyTapsFixture;
namespace flag = modifierFlag;

using testing::simulatedKeyDown;

TEST(InputMonitorTest, KindsAreKnownByTheirCaseNames)
{
    for (const Kind kind : allCases<Kind>) {
        EXPECT_EQ(fromRawValue<Kind>(toRawValue(kind)), kind) << toRawValue(kind);
    }
    EXPECT_EQ(toRawValue(Kind::phraseAcceptance), "phraseAcceptance");
    EXPECT_EQ(fromRawValue<Kind>("Acceptance"), std::nullopt);
    EXPECT_EQ(fromRawValue<Kind>(""), std::nullopt);
}

TEST(InputMonitorTest, ClassifiesKeyDownsByTheFirstMatchingRule)
{
    struct Shortcuts {
        uint16_t code;
        ModifierFlags modifiers;
    };
    struct Case {
        const char* description;
        platform::InputEvent event;
        Kind expected;
        std::optional<Shortcuts> word{};
        std::optional<Shortcuts> phrase{};
        std::optional<Shortcuts> full{};
    };
    const Shortcuts commandShift4{keyCode::four, flag::command | flag::shift};
    const Shortcuts controlJ{38, flag::control};
    // A key the application got already: what it does there, never an accept.
    const auto reached = [](platform::InputEvent event) {
        event.reachedApplication = true;
        return event;
    };
    // A held accept key taken from the application that later keys reached first: it accepts nothing.
    const auto overtaken = [](platform::InputEvent event) {
        event.overtaken = true;
        return event;
    };
    const std::vector<Case> cases{
        {"Tab", simulatedKeyDown(keyCode::tab), Kind::acceptance},
        {"Tab the application has", reached(simulatedKeyDown(keyCode::tab)), Kind::other},
        {"Shift-Tab the application has", reached(simulatedKeyDown(keyCode::tab, flag::shift)), Kind::other},
        {"Tab that later keys overtook", overtaken(simulatedKeyDown(keyCode::tab)), Kind::other},
        {"a letter the application has", reached(simulatedKeyDown(keyCode::a)), Kind::textMutation},
        {"Shift-Tab", simulatedKeyDown(keyCode::tab, flag::shift), Kind::phraseAcceptance},
        {"Command-Tab", simulatedKeyDown(keyCode::tab, flag::command), Kind::fullAcceptance},
        {"Option-Tab", simulatedKeyDown(keyCode::tab, flag::option), Kind::other},
        {"Control-Tab", simulatedKeyDown(keyCode::tab, flag::control), Kind::other},
        {"Tab with Caps Lock", simulatedKeyDown(keyCode::tab, flag::capsLock), Kind::acceptance},
        {"Command-Shift-4", simulatedKeyDown(keyCode::four, flag::command | flag::shift), Kind::other},
        {"Command-Shift-4 set as the word shortcut", simulatedKeyDown(keyCode::four, flag::command | flag::shift),
         Kind::other, commandShift4},
        {"Control-Command-Shift-4 set as the full shortcut",
         simulatedKeyDown(keyCode::four, flag::control | flag::command | flag::shift), Kind::other, std::nullopt,
         std::nullopt, Shortcuts{keyCode::four, flag::control | flag::command | flag::shift}},
        {"Command-Delete", simulatedKeyDown(keyCode::deleteBackward, flag::command), Kind::textMutation},
        {"Command-Shift-Z", simulatedKeyDown(keyCode::z, flag::command | flag::shift), Kind::shortcutMutation},
        {"Command-V", simulatedKeyDown(keyCode::v, flag::command), Kind::shortcutMutation},
        {"Command-C", simulatedKeyDown(keyCode::c, flag::command), Kind::dismissal},
        {"Option-Left", simulatedKeyDown(keyCode::leftArrow, flag::option), Kind::navigation},
        {"Escape", simulatedKeyDown(keyCode::escape), Kind::dismissal},
        {"Return", simulatedKeyDown(keyCode::returnKey), Kind::textMutation},
        {"Space", simulatedKeyDown(keyCode::space), Kind::textMutation},
        {"a letter", simulatedKeyDown(keyCode::a), Kind::textMutation},
        {"a key without characters", simulatedKeyDown(96, 0, ""), Kind::other},
        {"a key carrying only control characters", simulatedKeyDown(96, 0, "\x01\u200B"), Kind::other},
        {"all three shortcuts on one chord", simulatedKeyDown(38, flag::control), Kind::fullAcceptance, controlJ,
         controlJ, controlJ},
        {"word and phrase shortcuts on one chord", simulatedKeyDown(38, flag::control), Kind::phraseAcceptance,
         controlJ, controlJ},
        {"the word shortcut moved off Tab", simulatedKeyDown(keyCode::tab), Kind::other, controlJ},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        KeyTapsFixture fixture;
        InputMonitor& monitor = *fixture.monitor;
        if (test.word) {
            monitor.wordAcceptanceKeyCode = test.word->code;
            monitor.wordAcceptanceModifiers = test.word->modifiers;
        }
        if (test.phrase) {
            monitor.phraseAcceptanceKeyCode = test.phrase->code;
            monitor.phraseAcceptanceModifiers = test.phrase->modifiers;
        }
        if (test.full) {
            monitor.fullAcceptanceKeyCode = test.full->code;
            monitor.fullAcceptanceModifiers = test.full->modifiers;
        }
        EXPECT_EQ(monitor.classify(test.event).kind, test.expected);
    }
}

TEST(InputMonitorTest, CopiesTheKeyCodeTheWholeTextAndTheUnmaskedFlags)
{
    KeyTapsFixture fixture;
    // A thumbs-up with a skin tone: four UTF-16 units, typed as one key.
    const platform::InputEvent emoji = simulatedKeyDown(0, flag::capsLock | flag::function, "\U0001F44D\U0001F3FD");
    EXPECT_EQ(fixture.monitor->classify(emoji), (CapturedInputEvent{.kind = Kind::textMutation,
                                                                    .keyCode = 0,
                                                                    .characters = "\U0001F44D\U0001F3FD",
                                                                    .flags = flag::capsLock | flag::function}));
    const platform::InputEvent left = simulatedKeyDown(keyCode::leftArrow, flag::option);
    EXPECT_EQ(
        fixture.monitor->classify(left),
        (CapturedInputEvent{
            .kind = Kind::navigation, .keyCode = keyCode::leftArrow, .characters = "\uF702", .flags = left.flags}));
    EXPECT_NE(left.flags & flag::numericPad, 0U);
}

TEST(InputMonitorTest, TheProgramsTaggedKeysAreReportedAndPassWhateverTheCoordinatorWants)
{
    for (const bool processesEvents : {true, false}) {
        SCOPED_TRACE(processesEvents ? "processing events" : "not processing events");
        KeyTapsFixture fixture;
        fixture.installMonitorCallbacks();
        fixture.processesEvents = processesEvents;
        fixture.consumes = [](const CapturedInputEvent&) { return true; };
        fixture.monitor->start();

        fixture.post("x");

        EXPECT_THAT(fixture.calls(), ElementsAre("monitor.suppressed"));
        EXPECT_EQ(fixture.fieldText(), "x");
        EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 0);
    }
}

TEST(InputMonitorTest, AnArmedCountTakesTheNextKeyDownsWithinItsWindow)
{
    struct Case {
        const char* description;
        double elapsed;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"inside the window",
         0.5,
         {"monitor.suppressed", "monitor.suppressed", "monitor.onEvent textMutation", "monitor.onEvent textMutation"}},
        {"at the window's end",
         1.0,
         {"monitor.suppressed", "monitor.suppressed", "monitor.onEvent textMutation", "monitor.onEvent textMutation"}},
        {"after the window",
         1.25,
         {"monitor.onEvent textMutation", "monitor.onEvent textMutation", "monitor.onEvent textMutation",
          "monitor.onEvent textMutation"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        KeyTapsFixture fixture;
        fixture.installMonitorCallbacks();
        fixture.monitor->start();
        fixture.suppression->arm(2);
        fixture.executor.advance(test.elapsed);

        fixture.type("abcd");

        EXPECT_EQ(fixture.calls(), test.expected);
        EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 0);
        EXPECT_EQ(fixture.fieldText(), "abcd");
    }
}

// The inserter arms the count with the key-downs it posts. Whether they arrive tagged or
// not, they use up exactly that count, and the user's next key within the same second is
// the user's again.
TEST(InputMonitorTest, ThePostedKeyDownsUseUpTheCountTaggedOrNot)
{
    for (const bool tagged : {true, false}) {
        SCOPED_TRACE(tagged ? "tagged" : "untagged");
        KeyTapsFixture fixture;
        fixture.installMonitorCallbacks();
        fixture.monitor->start();
        fixture.suppression->arm(3);

        for (const char* character : {"x", "y", "z"}) {
            fixture.post(character, tagged);
        }
        EXPECT_EQ(fixture.suppression->remainingKeyDownSuppressions, 0);
        fixture.type("a");

        EXPECT_THAT(fixture.calls(), ElementsAre("monitor.suppressed", "monitor.suppressed", "monitor.suppressed",
                                                 "monitor.onEvent textMutation"));
        EXPECT_EQ(fixture.fieldText(), "xyza");
    }
}

TEST(InputMonitorTest, AKeyDownIsSwallowedOnlyWhenTheCoordinatorConsumesIt)
{
    struct Case {
        const char* description;
        bool processesEvents;
        bool consumes;
        std::vector<std::string> expected;
        std::string field;
    };
    const std::vector<Case> cases{
        {"consumed", true, true, {"monitor.onEvent textMutation"}, ""},
        {"declined", true, false, {"monitor.onEvent textMutation"}, "a"},
        {"not processing events", false, true, {}, "a"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        KeyTapsFixture fixture;
        fixture.installMonitorCallbacks();
        fixture.processesEvents = test.processesEvents;
        fixture.consumes = [&](const CapturedInputEvent&) { return test.consumes; };
        fixture.monitor->start();

        fixture.type("a");

        EXPECT_EQ(fixture.calls(), test.expected);
        EXPECT_EQ(fixture.fieldText(), test.field);
        // The key-up reaches no callback and always reaches the application.
        ASSERT_FALSE(fixture.applicationInput.handledEvents().empty());
        EXPECT_EQ(fixture.applicationInput.handledEvents().back().event.type, platform::InputEventType::keyUp);
        EXPECT_EQ(fixture.keyDownsDelivered(), test.field.empty() ? 0U : 1U);
    }
}

TEST(InputMonitorTest, WithoutCallbacksEveryKeyReachesTheField)
{
    KeyTapsFixture fixture;
    fixture.monitor->start();
    fixture.type("ab");
    fixture.press(keyCode::tab);
    fixture.post("c");
    EXPECT_EQ(fixture.fieldText(), "ab\tc");
}

TEST(InputMonitorTest, StartMakesOneTapWhilePermittedAndStopRemovesIt)
{
    KeyTapsFixture fixture;
    fixture.monitor->start();
    fixture.monitor->start();
    EXPECT_EQ(fixture.eventTaps.taps().size(), 1U);
    EXPECT_TRUE(fixture.monitor->hasEventTap());

    fixture.inputMonitoringGranted = false;
    fixture.monitor->start();
    EXPECT_THAT(fixture.eventTaps.taps(), IsEmpty());
    EXPECT_FALSE(fixture.monitor->hasEventTap());

    fixture.inputMonitoringGranted = true;
    fixture.monitor->start();
    EXPECT_EQ(fixture.eventTaps.taps().size(), 1U);
    fixture.monitor->stop();
    fixture.monitor->stop();
    EXPECT_THAT(fixture.eventTaps.taps(), IsEmpty());
    EXPECT_FALSE(fixture.monitor->hasEventTap());
}

TEST(InputMonitorTest, WithoutListenAccessStartFailsSilentlyAndALaterStartSucceeds)
{
    KeyTapsFixture fixture;
    fixture.installMonitorCallbacks();
    fixture.eventTaps.setListenEventAccess(false);
    fixture.monitor->start();
    EXPECT_FALSE(fixture.monitor->hasEventTap());

    fixture.eventTaps.setListenEventAccess(true);
    fixture.monitor->start();
    fixture.type("a");
    EXPECT_THAT(fixture.calls(), ElementsAre("monitor.onEvent textMutation"));
}

TEST(InputMonitorTest, ADisabledTapIsEnabledAgain)
{
    for (const auto reason :
         {platform::InputEventType::tapDisabledByTimeout, platform::InputEventType::tapDisabledByUserInput}) {
        KeyTapsFixture fixture;
        fixture.installMonitorCallbacks();
        fixture.monitor->start();
        fixture.eventTaps.disableTap(fixture.onlyTap(), reason);
        fixture.executor.runUntilIdle();

        EXPECT_TRUE(fixture.onlyTap().isEnabled());
        fixture.type("a");
        EXPECT_THAT(fixture.calls(), ElementsAre("monitor.onEvent textMutation"));
    }
}

TEST(InputMonitorTest, AReleasedMonitorLetsEveryKeyPass)
{
    KeyTapsFixture fixture;
    fixture.installMonitorCallbacks();
    fixture.consumes = [](const CapturedInputEvent&) { return true; };
    fixture.monitor->start();
    fixture.monitor.reset();
    EXPECT_THAT(fixture.eventTaps.taps(), IsEmpty());
    fixture.type("a");
    EXPECT_THAT(fixture.calls(), IsEmpty());
    EXPECT_EQ(fixture.fieldText(), "a");
}

}  // namespace
}  // namespace quillora
