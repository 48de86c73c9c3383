#include "platform/sim/SimulatedEventTaps.h"

#include "platform/KeyCodes.h"
#include "support/SimulatedDesktopFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quillora::platform {
namespace {

using testing::SimulatedDesktopFixture;

std::string nameOf(InputEventType type)
{
    switch (type) {
    case InputEventType::keyDown: return "down";
    case InputEventType::keyUp: return "up";
    case InputEventType::leftMouseDown: return "left-down";
    case InputEventType::leftMouseUp: return "left-up";
    case InputEventType::tapDisabledByTimeout: return "disabled-by-timeout";
    case InputEventType::tapDisabledByUserInput: return "disabled-by-user-input";
    default: return "type " + std::to_string(static_cast<std::uint32_t>(type));
    }
}

// Taps that record what they see, by name, and swallow the key-downs of the names in
// `swallowing` (a listen-only tap answers nothing then, which must not matter).
struct RecordingTaps {
    explicit RecordingTaps(SimulatedDesktopFixture& fixture) : fixture(fixture) {}

    EventTap& add(const std::string& name, EventMask mask, EventTapOptions options)
    {
        auto tap = fixture.eventTaps.createSessionTap(
            mask, options, [this, name](InputEventType type, const InputEvent& event) -> std::optional<InputEvent> {
                seen.push_back(name + " " + nameOf(type));
                events.push_back(event);
                if (swallowing.contains(name) && type == InputEventType::keyDown) {
                    return std::nullopt;
                }
                return event;
            });
        EXPECT_NE(tap, nullptr) << name;
        tap->attachToMainLoop();
        return *(taps[name] = std::move(tap));
    }

    SimulatedDesktopFixture& fixture;
    std::set<std::string> swallowing;
    std::map<std::string, std::unique_ptr<EventTap>> taps;
    std::vector<std::string> seen;
    std::vector<InputEvent> events;
};

std::string focusedText(SimulatedDesktopFixture& fixture)
{
    return fixture.desktop.textField(fixture.standard.textEdit.textArea).text;
}

TEST(EventTapsTest, EventsPassTheTapsLastCreatedFirstUntilOneSwallowsThem)
{
    enum class Input { key, click };
    struct Case {
        const char* description;
        std::set<std::string> swallowing;
        std::set<std::string> disabled;
        std::set<std::string> detached;
        std::set<std::string> destroyed;
        Input input;
        std::vector<std::string> seen;
        std::string text;  // of the focused field afterwards
    };
    const std::vector<Case> cases{
        {"all pass", {}, {}, {}, {}, Input::key, {"D down", "L down", "B down", "A down", "L up", "B up", "A up"}, "x"},
        {"B swallows the key-down, not its key-up",
         {"B"},
         {},
         {},
         {},
         Input::key,
         {"D down", "L down", "B down", "L up", "B up", "A up"},
         ""},
        {"a listen-only tap answering nothing swallows nothing",
         {"L"},
         {},
         {},
         {},
         Input::key,
         {"D down", "L down", "B down", "A down", "L up", "B up", "A up"},
         "x"},
        {"disabled, detached and destroyed taps are skipped",
         {},
         {"B"},
         {"D"},
         {"L"},
         Input::key,
         {"A down", "A up"},
         "x"},
        {"no key tap sees a click", {}, {}, {}, {}, Input::click, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        SimulatedDesktopFixture fixture;
        RecordingTaps taps(fixture);
        taps.swallowing = c.swallowing;
        taps.add("A", eventMask::keyDownAndUp, EventTapOptions::filtering);
        taps.add("B", eventMask::keyDownAndUp, EventTapOptions::filtering);
        taps.add("L", eventMask::keyDownAndUp, EventTapOptions::listenOnly);
        taps.add("D", eventMask::keyDown, EventTapOptions::filtering);
        for (const std::string& name : c.disabled) {
            taps.taps[name]->setEnabled(false);
        }
        for (const std::string& name : c.detached) {
            taps.taps[name]->detachFromMainLoop();
        }
        for (const std::string& name : c.destroyed) {
            taps.taps[name].reset();
        }
        if (c.input == Input::key) {
            fixture.userInput.typeText("x");
        } else {
            fixture.userInput.click({400, 300});
        }
        fixture.executor.runUntilIdle();

        EXPECT_EQ(taps.seen, c.seen);
        EXPECT_EQ(focusedText(fixture), c.text);
        // The application got the key-up even when its key-down was swallowed.
        std::vector<InputEventType> handled;
        for (const auto& entry : fixture.applicationInput.handledEvents()) {
            handled.push_back(entry.event.type);
        }
        if (c.input == Input::key) {
            EXPECT_EQ(handled.back(), InputEventType::keyUp);
            EXPECT_EQ(handled.size(), c.text.empty() ? 1U : 2U);
        }
        // One serial per event, the same in every tap.
        std::map<InputEventType, std::set<std::uint64_t>> serials;
        for (const InputEvent& event : taps.events) {
            serials[event.type].insert(event.serial);
        }
        for (const auto& [type, values] : serials) {
            EXPECT_EQ(values.size(), 1U) << nameOf(type);
        }
        if (serials.size() == 2) {
            EXPECT_NE(*serials[InputEventType::keyDown].begin(), *serials[InputEventType::keyUp].begin());
        }
    }
}

TEST(EventTapsTest, KeyTapsNeedListenEventAccessAndCreationCanFail)
{
    SimulatedDesktopFixture fixture;
    SimulatedEventTaps& eventTaps = fixture.eventTaps;
    const auto create = [&](EventMask mask, EventTapOptions options) {
        return eventTaps.createSessionTap(mask, options, [](InputEventType, const InputEvent& event) { return event; });
    };
    EXPECT_TRUE(eventTaps.preflightListenEventAccess());

    eventTaps.setListenEventAccess(false);
    EXPECT_FALSE(eventTaps.preflightListenEventAccess());
    EXPECT_EQ(eventTaps.listenEventAccessRequestCount(), 0U) << "the check never asks";
    EXPECT_EQ(create(eventMask::keyDownAndUp, EventTapOptions::filtering), nullptr);
    EXPECT_EQ(create(eventMask::keyDown, EventTapOptions::listenOnly), nullptr);
    EXPECT_NE(create(eventMask::leftAndRightMouseDown, EventTapOptions::listenOnly), nullptr);
    EXPECT_FALSE(eventTaps.requestListenEventAccess());
    EXPECT_EQ(eventTaps.listenEventAccessRequestCount(), 1U);

    eventTaps.setListenEventAccess(true);
    eventTaps.setTapCreationFails(true);
    EXPECT_EQ(create(eventMask::keyDown, EventTapOptions::filtering), nullptr);
    EXPECT_EQ(create(eventMask::leftAndRightMouseDown, EventTapOptions::listenOnly), nullptr);
    eventTaps.setTapCreationFails(false);
    EXPECT_NE(create(eventMask::keyDown, EventTapOptions::filtering), nullptr);
}

TEST(EventTapsTest, ADisabledTapGetsOneNoticeAndNothingElseUntilItIsEnabledAgain)
{
    for (const InputEventType reason : {InputEventType::tapDisabledByTimeout, InputEventType::tapDisabledByUserInput}) {
        SCOPED_TRACE(nameOf(reason));
        SimulatedDesktopFixture fixture;
        RecordingTaps taps(fixture);
        EventTap& tap = taps.add("T", eventMask::keyDownAndUp, EventTapOptions::filtering);

        fixture.eventTaps.disableTap(tap, reason);
        EXPECT_TRUE(taps.seen.empty()) << "the notice comes on the main loop";
        fixture.userInput.typeText("a");
        fixture.executor.runUntilIdle();
        EXPECT_EQ(taps.seen, std::vector<std::string>{"T " + nameOf(reason)});
        EXPECT_FALSE(tap.isEnabled());
        EXPECT_EQ(focusedText(fixture), "a") << "events pass a disabled tap";

        tap.setEnabled(true);
        fixture.userInput.typeText("b");
        fixture.executor.runUntilIdle();
        EXPECT_EQ(taps.seen, (std::vector<std::string>{"T " + nameOf(reason), "T down", "T up"}));
    }
}

TEST(EventTapsTest, PostedEventsArriveAfterThePostingCallInPostingOrderBehindQueuedEvents)
{
    SimulatedDesktopFixture fixture;
    SimulatedSyntheticEvents& synthetic = fixture.syntheticEvents;
    RecordingTaps taps(fixture);
    taps.add("T", eventMask::keyDownAndUp, EventTapOptions::listenOnly);
    constexpr std::int64_t tag = 0x51554C4C;

    fixture.userInput.typeText("a");
    std::optional<InputEvent> down = synthetic.createKeyboardEvent(keyCode::a, true);
    std::optional<InputEvent> up = synthetic.createKeyboardEvent(keyCode::a, false);
    ASSERT_TRUE(down && up);
    EXPECT_EQ(down->characters, u"a") << "what the key types";
    for (InputEvent* event : {&*down, &*up}) {
        event->flags = modifierFlag::option | modifierFlag::capsLock;
        event->characters = u"h\u00E9";
        event->sourceUserData = tag;
    }
    synthetic.post(*down);
    synthetic.post(*up);
    EXPECT_TRUE(taps.events.empty()) << "posting only queues";

    fixture.executor.runUntilIdle();
    ASSERT_EQ(taps.events.size(), 4U);
    EXPECT_EQ(taps.events[0].characters, u"a");
    EXPECT_EQ(taps.events[0].sourceUserData, 0);
    for (std::size_t index : {2U, 3U}) {
        const InputEvent& posted = taps.events[index];
        EXPECT_EQ(posted.type, index == 2 ? InputEventType::keyDown : InputEventType::keyUp);
        EXPECT_EQ(posted.keyCode, keyCode::a);
        EXPECT_EQ(posted.flags, modifierFlag::option | modifierFlag::capsLock);
        EXPECT_EQ(posted.characters, u"h\u00E9");
        EXPECT_EQ(posted.unicodeString(1), u"h");
        EXPECT_EQ(posted.sourceUserData, tag);
    }
    EXPECT_EQ(focusedText(fixture), "ah\u00E9") << "a posted key 0 types the text it carries";
}

TEST(EventTapsTest, AnEventPostedFromATapCallbackQueuesBehindTheEventsAlreadyQueued)
{
    SimulatedDesktopFixture fixture;
    std::vector<std::u16string> seen;
    auto tap = fixture.eventTaps.createSessionTap(
        eventMask::keyDown, EventTapOptions::filtering, [&](InputEventType, const InputEvent& event) {
            seen.push_back(event.characters);
            if (event.characters == u"a") {
                std::optional<InputEvent> posted = fixture.syntheticEvents.createKeyboardEvent(keyCode::x, true);
                fixture.syntheticEvents.post(*posted);
            }
            return std::optional(event);
        });
    tap->attachToMainLoop();
    fixture.userInput.typeText("ab");
    fixture.executor.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"a", u"b", u"x"}));
    EXPECT_EQ(focusedText(fixture), "abx");
}

TEST(EventTapsTest, AFailingCreationAnswersNothingAndPostsNothing)
{
    SimulatedDesktopFixture fixture;
    RecordingTaps taps(fixture);
    taps.add("T", eventMask::keyDownAndUp, EventTapOptions::listenOnly);
    fixture.syntheticEvents.failCreation(2);

    EXPECT_TRUE(fixture.syntheticEvents.createKeyboardEvent(keyCode::deleteBackward, true));
    EXPECT_FALSE(fixture.syntheticEvents.createKeyboardEvent(keyCode::deleteBackward, false));
    EXPECT_TRUE(fixture.syntheticEvents.createKeyboardEvent(keyCode::deleteBackward, false));
    fixture.executor.runUntilIdle();
    EXPECT_TRUE(fixture.syntheticEvents.postedEvents().empty());
    EXPECT_TRUE(taps.seen.empty());
}

TEST(EventTapsTest, HoldsAndProbesAnswerTheTakenChordsAndPublishWhatEachChordsLastTryFound)
{
    SimulatedDesktopFixture fixture;
    SimulatedEventTaps& eventTaps = fixture.eventTaps;
    const KeyChord tab{keyCode::tab, 0};
    const KeyChord shiftTab{keyCode::tab, modifierFlag::shift};
    const KeyChord optionTab{keyCode::tab, modifierFlag::option};
    const KeyChord controlTab{keyCode::tab, modifierFlag::control};
    std::vector<std::vector<KeyChord>> published;
    const foundation::Subscription subscription = eventTaps.takenKeyChords().publisher().sink(
        [&](const std::vector<KeyChord>& taken) { published.push_back(taken); });

    eventTaps.setKeyChordTaken(optionTab, true);
    eventTaps.setKeyChordTaken(controlTab, true);
    EXPECT_EQ(eventTaps.holdKeyChords({tab, shiftTab, optionTab}), std::vector{optionTab});
    EXPECT_EQ(eventTaps.heldKeyChords(), (std::set{tab, shiftTab}));
    EXPECT_EQ(eventTaps.probeKeyChords({controlTab}), std::vector{controlTab});
    EXPECT_EQ(eventTaps.takenKeyChords().value(), (std::vector{controlTab, optionTab}));
    EXPECT_EQ(eventTaps.heldKeyChords(), (std::set{tab, shiftTab})) << "a probe holds nothing";

    eventTaps.setKeyChordTaken(optionTab, false);
    EXPECT_TRUE(eventTaps.probeKeyChords({tab, optionTab}).empty());
    EXPECT_EQ(eventTaps.takenKeyChords().value(), std::vector{controlTab}) << "a chord got later leaves the set";
    EXPECT_TRUE(eventTaps.probeKeyChords({tab}).empty());
    EXPECT_TRUE(eventTaps.holdKeyChords({}).empty());
    EXPECT_TRUE(eventTaps.heldKeyChords().empty());

    EXPECT_EQ(eventTaps.probes(), (std::vector<std::vector<KeyChord>>{{controlTab}, {tab, optionTab}, {tab}}));
    EXPECT_EQ(published, (std::vector<std::vector<KeyChord>>{{}, {optionTab}, {controlTab, optionTab}, {controlTab}}))
        << "only changes are published";
}

}  // namespace
}  // namespace quillora::platform
