#include "platform/linux/X11EventTaps.h"

#include "platform/KeyCodes.h"
#include "platform/linux/GLibMainExecutor.h"
#include "platform/linux/XTestSyntheticEvents.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/ServerGrab.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that GoogleTest uses as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quillora::platform {
namespace {

using testing::TestField;
using testing::TestFieldToolkit;
using testing::waitUntil;
using testing::XTestKeyboard;

QUILLORA_DESKTOP_SUITE(X11EventTapsTest, "--no-a11y");
QUILLORA_DESKTOP_SUITE(X11EventTapsWithWindowManagerTest, "--no-a11y --wm");

const KeyChord tab{keyCode::tab, 0};
const KeyChord shiftTab{keyCode::tab, modifierFlag::shift};
const KeyChord altTab{keyCode::tab, modifierFlag::option};

// Taps that record what they see by name; the filtering ones swallow the key-downs of the key
// codes in `swallowing`.
struct RecordingTaps {
    explicit RecordingTaps(X11EventTaps& eventTaps) : eventTaps(eventTaps) {}

    void add(const std::string& name, EventMask mask, EventTapOptions options)
    {
        auto tap = eventTaps.createSessionTap(
            mask, options, [this, name](InputEventType type, const InputEvent& event) -> std::optional<InputEvent> {
                seen.push_back({name, type, event});
                if (swallowing.contains(event.keyCode) && type == InputEventType::keyDown) {
                    return std::nullopt;
                }
                return event;
            });
        ASSERT_NE(tap, nullptr) << name;
        tap->attachToMainLoop();
        taps[name] = std::move(tap);
    }

    struct Seen {
        std::string name;
        InputEventType type;
        InputEvent event;
    };

    X11EventTaps& eventTaps;
    std::set<std::uint16_t> swallowing;
    std::map<std::string, std::unique_ptr<EventTap>> taps;
    std::vector<Seen> seen;
};

struct X11EventTapsFixture {
    X11EventTapsFixture()
        : eventTaps(
              executor,
              [] {
                  return LinuxScreenSpace({0, 0, 1280, 1024}, 2.0);
              },
              nullptr, [this](std::string_view line) { lines.emplace_back(line); })
    {
        // The recording taps swallow what they are told to, and say so ahead for held chords.
        eventTaps.setHeldChordReadiness(
            [this](KeyChord chord) { return recording.swallowing.contains(chord.keyCode); });
    }

    GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    std::vector<std::string> lines;
    X11EventTaps eventTaps;
    RecordingTaps recording{eventTaps};
};

std::unique_ptr<TestField> focusedField(const std::string& name)
{
    auto field = TestField::start(TestFieldToolkit::qt);
    field->send("focus " + name);
    EXPECT_TRUE(field->waitFor([&] { return field->focused() == name; }));
    return field;
}

// How long after `since` (the steady clock in microseconds) the field got its first press of
// `keysym` among the keys after the first `keysBefore`, less the time the field waited for a
// processor meanwhile (from `fieldWaitedSince`, see keyDelayMilliseconds); none when it got none.
std::optional<double> millisecondsUntilKey(const TestField& field, std::size_t keysBefore, unsigned long keysym,
                                           long long since, std::optional<long long> fieldWaitedSince)
{
    const auto key = std::find_if(field.keys().begin() + static_cast<std::ptrdiff_t>(keysBefore), field.keys().end(),
                                  [&](const testing::FieldKey& candidate) { return candidate.keysym == keysym; });
    if (key == field.keys().end()) {
        return std::nullopt;
    }
    return keyDelayMilliseconds(*key, since, fieldWaitedSince);
}

TEST(X11EventTapsTest, KeysAndClicksPassTheTapsLastCreatedFirst)
{
    X11EventTapsFixture fixture;
    EXPECT_TRUE(fixture.eventTaps.preflightListenEventAccess());
    EXPECT_TRUE(fixture.eventTaps.requestListenEventAccess());
    EXPECT_EQ(fixture.eventTaps.listenEventAccessRequestCount(), 1U);
    RecordingTaps& taps = fixture.recording;
    taps.add("A", 0xC00, EventTapOptions::filtering);
    taps.add("B", 0xC00, EventTapOptions::filtering);
    taps.add("L", 0xC00, EventTapOptions::listenOnly);
    taps.add("D", 0x400, EventTapOptions::filtering);
    taps.add("M", 0xA, EventTapOptions::listenOnly);
    XTestKeyboard keyboard;

    keyboard.type("xx");
    ASSERT_TRUE(waitUntil([&] { return taps.seen.size() == 14; })) << taps.seen.size();
    std::vector<std::string> order;
    for (const auto& seen : taps.seen) {
        order.push_back(seen.name + (seen.type == InputEventType::keyDown ? " down" : " up"));
        EXPECT_EQ(seen.event.keyCode, keyCode::x);
        EXPECT_EQ(seen.event.characters, u"x");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"D down", "L down", "B down", "A down", "L up", "B up", "A up", "D down",
                                               "L down", "B down", "A down", "L up", "B up", "A up"}));
    EXPECT_EQ(taps.seen[0].event.serial, taps.seen[3].event.serial);
    EXPECT_NE(taps.seen[0].event.serial, taps.seen[7].event.serial) << "two presses, two serials";

    taps.seen.clear();
    Display* native = XOpenDisplay(nullptr);
    ASSERT_NE(native, nullptr);
    XTestFakeMotionEvent(native, 0, 200, 150, CurrentTime);
    XTestFakeButtonEvent(native, 1, True, CurrentTime);
    XTestFakeButtonEvent(native, 1, False, CurrentTime);
    XFlush(native);
    ASSERT_TRUE(waitUntil([&] { return !taps.seen.empty(); }));
    ASSERT_EQ(taps.seen.size(), 1U) << "no key tap sees the click";
    EXPECT_EQ(taps.seen[0].name, "M");
    EXPECT_EQ(taps.seen[0].type, InputEventType::leftMouseDown);
    EXPECT_EQ(taps.seen[0].event.location, (foundation::Point{100, 75}));
    XCloseDisplay(native);
}

TEST(X11EventTapsTest, AHeldChordReachesTheFieldOnlyWhenNoTapSwallowsIt)
{
    X11EventTapsFixture fixture;
    RecordingTaps& taps = fixture.recording;
    taps.add("accept", eventMask::keyDownAndUp, EventTapOptions::filtering);
    auto field = focusedField("multi");
    XTestKeyboard keyboard;
    EXPECT_TRUE(fixture.eventTaps.holdKeyChords({tab, shiftTab}).empty());

    const auto tabDowns = [&] {
        return std::count_if(taps.seen.begin(), taps.seen.end(), [](const auto& seen) {
            return seen.type == InputEventType::keyDown && seen.event.keyCode == keyCode::tab;
        });
    };
    const auto handledUp = [&](std::uint16_t code) {
        return std::ranges::any_of(taps.seen, [&](const RecordingTaps::Seen& seen) {
            return seen.type == InputEventType::keyUp && seen.event.keyCode == code;
        });
    };
    struct Case {
        const char* description;
        const char* locks;  // keysym names pressed once before and after
        // Said ahead: whether the taps would swallow Tab, as said once they handled "a" or,
        // for a burst, before it.
        bool saidAhead;
        bool swallow;
        bool burst;
        std::string text;
    };
    const std::vector<Case> cases{
        {"swallowed", nullptr, true, true, false, "a"},
        {"passed", nullptr, false, false, false, "a\t"},
        {"swallowed with Caps Lock", "Caps_Lock", true, true, false, "A"},
        {"passed with Num Lock", "Num_Lock", false, false, false, "a\t"},
        // What was said before the keys of a burst, often in the same millisecond as them, says
        // nothing about the Tab: it waits for the taps to catch up.
        {"passed in a burst after saying it would be swallowed", nullptr, true, false, true, "a\t"},
        {"passed in a burst with Num Lock after saying it would be swallowed", "Num_Lock", true, false, true, "a\t"},
    };
    for (const Case& c : cases) {
        field->send("set multi ");
        ASSERT_TRUE(field->sync() && field->text("multi") == "");
        if (c.locks) {
            keyboard.press(c.locks);
            keyboard.release(c.locks);
        }
        taps.seen.clear();
        const auto swallowing = [](bool swallow) {
            return swallow ? std::set<std::uint16_t>{keyCode::tab} : std::set<std::uint16_t>{};
        };
        taps.swallowing = swallowing(c.saidAhead);
        if (c.burst) {
            fixture.eventTaps.publishHeldChordReadiness();
            taps.swallowing = swallowing(c.swallow);
            keyboard.type("a\t");
        } else {
            keyboard.type("a");
            ASSERT_TRUE(waitUntil([&] { return handledUp(keyCode::a); })) << c.description;
            fixture.eventTaps.publishHeldChordReadiness();
            keyboard.type("\t");
        }
        const bool typed = field->waitFor([&] { return field->text("multi") == c.text && tabDowns() == 1; });
        field->sync();
        EXPECT_TRUE(typed && field->text("multi") == c.text)
            << c.description << ": " << field->text("multi").value_or("(none)") << " " << tabDowns();
        if (c.locks) {
            keyboard.press(c.locks);
            keyboard.release(c.locks);
        }
    }

    fixture.eventTaps.holdKeyChords({});
    fixture.lines.clear();
    taps.swallowing = {keyCode::tab, 12};
    field->send("set multi ");
    ASSERT_TRUE(field->sync() && field->text("multi") == "");
    keyboard.type("\tq");
    EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == "\tq"; }))
        << "an unheld key cannot be withheld: " << field->text("multi").value_or("(none)");
    EXPECT_EQ(std::count_if(fixture.lines.begin(), fixture.lines.end(),
                            [](const std::string& line) { return line.find("not held") != std::string::npos; }),
              2)
        << "one line for each";
}

TEST(X11EventTapsTest, TheKeyboardStaysFreeWhileTheMainThreadIsBusy)
{
    X11EventTapsFixture fixture;
    RecordingTaps& taps = fixture.recording;
    taps.add("accept", eventMask::keyDownAndUp, EventTapOptions::filtering);
    auto field = focusedField("multi");
    ASSERT_TRUE(fixture.eventTaps.holdKeyChords({tab}).empty());
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "ready to take Tab" : "not ready");
        taps.swallowing = ready ? std::set<std::uint16_t>{keyCode::tab} : std::set<std::uint16_t>{};
        field->send("set multi ");
        ASSERT_TRUE(field->sync() && field->text("multi") == "");
        // One turn of this thread's loop publishes what it would swallow.
        g_main_context_iteration(nullptr, FALSE);
        taps.seen.clear();
        const std::size_t keysBefore = field->keys().size();
        const int processOfField = field->processIdentifier();

        // Another program of the user's types Tab and x while this thread works for 5 s.
        std::atomic<bool> busy = false;
        std::atomic<long long> typedAt = 0;
        std::atomic<long long> fieldWaited = -1;
        std::thread typist([&] {
            while (!busy) {
                std::this_thread::yield();
            }
            Display* display = XOpenDisplay(nullptr);
            for (const KeySym keysym : {XK_Tab, XK_x}) {
                const KeyCode code = XKeysymToKeycode(display, keysym);
                fieldWaited = testing::runQueueWait(processOfField, processOfField).value_or(-1);
                XTestFakeKeyEvent(display, code, True, CurrentTime);
                XTestFakeKeyEvent(display, code, False, CurrentTime);
                XSync(display, False);
                typedAt = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
            }
            XCloseDisplay(display);
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        busy = true;
        while (std::chrono::steady_clock::now() < until) {}
        typist.join();

        // The press is decided from what this thread published before it, without waiting for
        // it: taken when it said it would swallow Tab, else passed to the field; x right after.
        const std::string expected = ready ? "x" : "\tx";
        EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == expected; }))
            << field->text("multi").value_or("(none)");
        const std::optional<double> freeze = millisecondsUntilKey(
            *field, keysBefore, XK_x, typedAt, fieldWaited >= 0 ? std::optional<long long>(fieldWaited) : std::nullopt);
        ASSERT_TRUE(freeze);
        std::printf("x reached the field %.1f ms after it was typed\n", *freeze);
        EXPECT_LT(*freeze, 100) << "the keyboard waited for the busy thread";
        // The taps hear of the Tab afterwards, as a key the field has or as one they may swallow.
        ASSERT_TRUE(waitUntil([&] {
            return std::ranges::any_of(taps.seen, [](const RecordingTaps::Seen& seen) {
                return seen.event.keyCode == keyCode::tab && seen.type == InputEventType::keyDown;
            });
        }));
        const auto tabDown = std::ranges::find_if(taps.seen, [](const RecordingTaps::Seen& seen) {
            return seen.event.keyCode == keyCode::tab && seen.type == InputEventType::keyDown;
        });
        EXPECT_EQ(tabDown->event.reachedApplication, !ready);
    }
}

// Whether another client could grab the key with no modifiers now: not while the taps hold it.
bool keyIsFree(Display* display, KeyCode code)
{
    static bool refused = false;
    refused = false;
    XSync(display, False);
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        refused = refused || error->error_code == BadAccess;
        return 0;
    });
    XGrabKey(display, code, 0, DefaultRootWindow(display), True, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (!refused) {
        XUngrabKey(display, code, 0, DefaultRootWindow(display));
        XSync(display, False);
    }
    XSetErrorHandler(previous);
    return !refused;
}

long long steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Should the connection that holds the accept keys end (the server closed it, an X error broke
// it), the keyboard is free at once: a Tab pressed afterwards goes to the field, and one that
// the server had handed to the ended connection, which reached no application, is typed again
// for the field as no tap swallowed it. A new connection holds the keys again.
TEST(X11EventTapsTest, AnEndedGrabConnectionLetsTheKeysThroughUntilANewOneHoldsThem)
{
    X11EventTapsFixture fixture;
    // What no tap swallows of a taken press is typed again through it.
    XTestSyntheticEvents poster{fixture.executor, fixture.eventTaps};
    RecordingTaps& taps = fixture.recording;
    taps.add("accept", eventMask::keyDownAndUp, EventTapOptions::filtering);
    auto field = focusedField("multi");
    ASSERT_TRUE(fixture.eventTaps.holdKeyChords({tab}).empty());
    X11HeldKeyGrabs& grabs = *fixture.eventTaps.heldKeyGrabs();
    Display* user = XOpenDisplay(nullptr);
    ASSERT_NE(user, nullptr);
    const KeyCode tabCode = XKeysymToKeycode(user, XK_Tab);
    const auto tabDowns = [&] {
        return std::count_if(taps.seen.begin(), taps.seen.end(), [](const auto& seen) {
            return seen.type == InputEventType::keyDown && seen.event.keyCode == keyCode::tab;
        });
    };

    struct Case {
        const char* description;
        // Tab pressed first, held by the server for the connection when it ends.
        bool pressedFirst;
    };
    for (const Case& c : {Case{"ended, then Tab pressed", false}, Case{"ended while the server held a Tab", true}}) {
        SCOPED_TRACE(c.description);
        ASSERT_TRUE(waitUntil([&] { return grabs.isHolding() && !keyIsFree(user, tabCode); }, 10)) << "Tab is held";
        field->send("set multi ");
        ASSERT_TRUE(field->sync() && field->text("multi") == "");
        taps.swallowing = {};
        fixture.eventTaps.publishHeldChordReadiness();
        taps.seen.clear();
        const std::size_t keysBefore = field->keys().size();
        long long pressedAt = 0;
        const std::optional<long long> fieldWaited = field->runQueueWait();
        if (c.pressedFirst) {
            pressedAt = steadyMicroseconds();
            XTestFakeKeyEvent(user, tabCode, True, CurrentTime);
            XSync(user, False);
            grabs.shutDownConnection();
        } else {
            grabs.shutDownConnection();
            ASSERT_TRUE(waitUntil([&] { return keyIsFree(user, tabCode); })) << "the server let go of Tab";
            pressedAt = steadyMicroseconds();
            XTestFakeKeyEvent(user, tabCode, True, CurrentTime);
        }
        XTestFakeKeyEvent(user, tabCode, False, CurrentTime);
        XSync(user, False);
        EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == "\t"; }))
            << field->text("multi").value_or("(none)");
        const std::optional<double> delay = millisecondsUntilKey(*field, keysBefore, XK_Tab, pressedAt, fieldWaited);
        ASSERT_TRUE(delay);
        std::printf("%s: Tab reached the field %.1f ms after it was pressed\n", c.description, *delay);
        // Not held until one of the program's fallbacks (a request's 250 ms, a pairing's 500 ms)
        // lets it go: what remains is the server's and the field's own time, which a busy machine
        // stretches to tens of milliseconds.
        EXPECT_LT(*delay, 200);
        // The taps hear of it once, and the field gets it once.
        EXPECT_TRUE(waitUntil([&] { return tabDowns() >= 1; }));
        field->sync();
        EXPECT_EQ(tabDowns(), 1);
        EXPECT_EQ(field->text("multi"), "\t");
        EXPECT_TRUE(std::ranges::any_of(fixture.lines, [](const std::string& line) {
            return line.find("connection that holds the accept keys ended") != std::string::npos;
        }));
        fixture.lines.clear();
    }

    // Held again: a Tab that the taps say they would swallow never reaches the field.
    ASSERT_TRUE(waitUntil([&] { return grabs.isHolding() && !keyIsFree(user, tabCode); }, 10)) << "Tab is held again";
    field->send("set multi ");
    ASSERT_TRUE(field->sync() && field->text("multi") == "");
    taps.swallowing = {keyCode::tab};
    fixture.eventTaps.publishHeldChordReadiness();
    XTestKeyboard keyboard;
    keyboard.type("\tx");
    EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == "x"; })) << field->text("multi").value_or("(none)");
    field->sync();
    EXPECT_EQ(field->text("multi"), "x");
    XCloseDisplay(user);
}

// Taps that hold Tab and swallow it, over the multi field with the focus; the pointer rests
// over the field, away from its text.
struct HeldTabOverAField {
    HeldTabOverAField()
    {
        taps.add("accept",
                 eventMask::keyDown | eventMask::leftAndRightMouseDown | eventMaskBit(InputEventType::otherMouseDown),
                 EventTapOptions::filtering);
        held = fixture.eventTaps.holdKeyChords({tab}).empty();
        taps.swallowing = {keyCode::tab};
        const testing::FieldBox frame = *field->frame("multi");
        XTestFakeMotionEvent(display, 0, frame.x + frame.width / 2, frame.y + frame.height / 2, CurrentTime);
        XSync(display, False);
    }
    ~HeldTabOverAField() { XCloseDisplay(display); }
    HeldTabOverAField(const HeldTabOverAField&) = delete;
    HeldTabOverAField& operator=(const HeldTabOverAField&) = delete;

    // The presses and clicks the taps saw, in order ("Tab", "x", "click", "other button").
    std::vector<std::string> downs() const
    {
        std::vector<std::string> seen;
        for (const RecordingTaps::Seen& each : taps.seen) {
            if (each.type == InputEventType::leftMouseDown) {
                seen.emplace_back("click");
            } else if (each.type == InputEventType::keyDown) {
                seen.emplace_back(each.event.keyCode == keyCode::tab ? "Tab" : "x");
            } else {
                seen.emplace_back("other button");
            }
        }
        return seen;
    }

    X11EventTapsFixture fixture;
    RecordingTaps& taps = fixture.recording;
    std::unique_ptr<TestField> field = focusedField("multi");
    bool held = false;
    Display* display = XOpenDisplay(nullptr);
};

TEST(X11EventTapsTest, InputAfterATakenPressOvertakesItUnlessHeldAndAClickBeforeItComesFirst)
{
    HeldTabOverAField over;
    ASSERT_TRUE(over.held);
    RecordingTaps& taps = over.taps;

    enum class Input { tab, x, click, wheel };
    struct Case {
        const char* description;
        std::vector<Input> inputs;
        bool overtaken;
        // What the tap saw, in order.
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases{
        {"a key after it", {Input::tab, Input::x}, true, {"Tab", "x"}},
        // Held in its turn, the second press reached no application before the first one.
        {"a held press after it", {Input::tab, Input::tab}, false, {"Tab", "Tab"}},
        {"a click after it", {Input::tab, Input::click}, true, {"Tab", "click"}},
        {"a click before it", {Input::click, Input::tab}, false, {"click", "Tab"}},
        {"a wheel turn before it", {Input::wheel, Input::tab}, false, {"Tab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        g_main_context_iteration(nullptr, FALSE);
        taps.seen.clear();
        // The user's input arrives while this thread is busy: the press is decided and the
        // input after it sent before the taps hear of any of it.
        std::atomic<bool> sent = false;
        std::thread user([&] {
            Display* own = XOpenDisplay(nullptr);
            for (const Input input : c.inputs) {
                if (input == Input::tab || input == Input::x) {
                    const KeyCode code = XKeysymToKeycode(own, input == Input::tab ? XK_Tab : XK_x);
                    XTestFakeKeyEvent(own, code, True, CurrentTime);
                    XTestFakeKeyEvent(own, code, False, CurrentTime);
                } else {
                    const unsigned int button = input == Input::click ? 1 : 5;
                    XTestFakeButtonEvent(own, button, True, CurrentTime);
                    XTestFakeButtonEvent(own, button, False, CurrentTime);
                }
                XSync(own, False);
            }
            XCloseDisplay(own);
            sent = true;
        });
        while (!sent) {}
        user.join();

        ASSERT_TRUE(waitUntil([&] {
            return std::ranges::count_if(taps.seen, [](const RecordingTaps::Seen& seen) {
                       return seen.type == InputEventType::keyDown || seen.type == InputEventType::leftMouseDown;
                   }) == static_cast<std::ptrdiff_t>(c.seen.size());
        }));
        for (const RecordingTaps::Seen& each : taps.seen) {
            if (each.type == InputEventType::keyDown && each.event.keyCode == keyCode::tab) {
                EXPECT_EQ(each.event.overtaken, c.overtaken);
                EXPECT_FALSE(each.event.reachedApplication);
            }
        }
        EXPECT_EQ(over.downs(), c.seen);
    }
}

// The grabs hold only the keyboard: a click made right after a held press can reach the taps
// before the press is decided, as when the grabs' thread is slow on a busy machine (here the
// server, held by the client that makes both, keeps the decision from going out). The click
// still comes after the press.
TEST(X11EventTapsTest, AClickMadeWhileAHeldPressIsUndecidedComesAfterIt)
{
    HeldTabOverAField over;
    ASSERT_TRUE(over.held);
    const KeyCode tabCode = XKeysymToKeycode(over.display, XK_Tab);
    g_main_context_iteration(nullptr, FALSE);
    over.taps.seen.clear();
    {
        testing::ServerGrab grab([&](Display* other) {
            XTestFakeKeyEvent(other, tabCode, True, CurrentTime);
            XTestFakeKeyEvent(other, tabCode, False, CurrentTime);
            XTestFakeButtonEvent(other, 1, True, CurrentTime);
            XTestFakeButtonEvent(other, 1, False, CurrentTime);
            XSync(other, False);
        });
        // Both have reached the taps, the decision not: what they deliver meanwhile.
        const auto grabbed = std::chrono::steady_clock::now();
        waitUntil([&] { return !over.taps.seen.empty(); }, 1.0);
        // Nothing held the main thread until the server answered again.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - grabbed).count(), 2.0);
    }
    ASSERT_TRUE(waitUntil([&] { return over.downs().size() == 2; })) << over.downs().size();
    EXPECT_EQ(over.downs(), (std::vector<std::string>{"Tab", "click"}));
}

TEST(X11EventTapsTest, AHeldKeyRepeatsAtTheServersPace)
{
    X11EventTapsFixture fixture;
    RecordingTaps& taps = fixture.recording;
    taps.add("L", eventMask::keyDownAndUp, EventTapOptions::listenOnly);
    auto field = focusedField("single");
    XTestKeyboard keyboard;
    Display* native = XOpenDisplay(nullptr);
    ASSERT_NE(native, nullptr);
    unsigned int serverDelay = 0;
    unsigned int serverInterval = 0;
    XkbGetAutoRepeatRate(native, XkbUseCoreKbd, &serverDelay, &serverInterval);

    int xkbEvents = 0;
    int error = 0;
    int opcode = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(native, &opcode, &xkbEvents, &error, &major, &minor));
    XkbSelectEvents(native, XkbUseCoreKbd, XkbControlsNotifyMask, XkbControlsNotifyMask);
    XSync(native, False);
    // Whether the server told this client of a change of its controls; reads without waiting.
    const auto controlsChanged = [&] {
        bool changed = false;
        while (XPending(native) > 0) {
            XEvent event;
            XNextEvent(native, &event);
            changed = changed || (event.type == xkbEvents &&
                                  reinterpret_cast<const XkbEvent&>(event).any.xkb_type == XkbControlsNotify);
        }
        return changed;
    };

    // The server's pace, then one changed while the taps run, then one changed by a client that
    // holds the server grabbed meanwhile: its notice holds the taps no longer than their reply
    // limit, and the new pace is read once the server answers again.
    struct Case {
        unsigned int delay;
        unsigned int interval;
        bool whileGrabbed;
    };
    for (const Case& c : {Case{serverDelay, serverInterval, false}, Case{250, 20, false}, Case{300, 30, true}}) {
        if (c.whileGrabbed) {
            testing::ServerGrab grab(
                [&](Display* other) { XkbSetAutoRepeatRate(other, XkbUseCoreKbd, c.delay, c.interval); });
            const auto started = std::chrono::steady_clock::now();
            ASSERT_TRUE(waitUntil(controlsChanged));
            while (g_main_context_iteration(nullptr, FALSE)) {}
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 1.0)
                << "the notice held the main thread until the server answered";
        } else {
            XkbSetAutoRepeatRate(native, XkbUseCoreKbd, c.delay, c.interval);
            XSync(native, False);
        }
        const std::string text(40, 'w');
        field->send("set single " + text);
        ASSERT_TRUE(field->waitFor([&] { return field->text("single") == text; }));
        taps.seen.clear();

        const auto pressed = std::chrono::steady_clock::now();
        keyboard.press("BackSpace");
        // Held until the field's own repeats have deleted a good part of the text.
        ASSERT_TRUE(field->waitFor([&] { return field->text("single").value_or(text).size() <= 25; }));
        keyboard.release("BackSpace");
        const double heldMilliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed).count();
        ASSERT_TRUE(waitUntil([&] { return !taps.seen.empty() && taps.seen.back().type == InputEventType::keyUp; }));
        const auto deleted = [&] {
            return static_cast<long>(text.size() - field->text("single").value_or(text).size());
        };
        const auto downs = [&] {
            return static_cast<long>(std::count_if(taps.seen.begin(), taps.seen.end(), [](const auto& seen) {
                return seen.type == InputEventType::keyDown && seen.event.keyCode == keyCode::deleteBackward;
            }));
        };
        // On a busy machine the field may still be handling the last repeats. The taps count the
        // repeats by the server's clock at its pace, while the server times each repeat from the
        // moment the last one fired: each firing a busy server makes late puts every later one
        // off, so it makes fewer than its pace promises, the more the busier it is. So the taps
        // miss none of the repeats the server made, and make no more than the pace gives for as
        // long as the key was held (the press and release as this test sent them; one more for
        // the instants either took to reach the server).
        field->waitFor([&] { return std::abs(downs() - deleted()) <= 1; });
        const long paced = 1 + std::max(0L, std::lround(std::floor((heldMilliseconds - c.delay) / c.interval)) + 1);
        EXPECT_GE(downs(), deleted() - 1) << c.interval << " ms: key-downs " << downs() << ", deleted " << deleted();
        EXPECT_LE(downs(), paced + 1) << c.interval << " ms: key-downs " << downs() << ", held " << heldMilliseconds
                                      << " ms";
        EXPECT_GT(downs(), 1);
    }
    XkbSetAutoRepeatRate(native, XkbUseCoreKbd, serverDelay, serverInterval);
    XCloseDisplay(native);
}

TEST(X11EventTapsWithWindowManagerTest, ChordsTheWindowManagerHoldsAreTaken)
{
    X11EventTapsFixture fixture;
    X11EventTaps& eventTaps = fixture.eventTaps;
    EXPECT_EQ(eventTaps.probeKeyChords({tab, shiftTab, altTab}), std::vector{altTab});
    EXPECT_EQ(eventTaps.takenKeyChords().value(), std::vector{altTab});
    auto field = focusedField("multi");
    XTestKeyboard keyboard;
    keyboard.type("\t");
    EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == "\t"; })) << "a probe holds nothing";

    EXPECT_EQ(eventTaps.holdKeyChords({tab, shiftTab, altTab}), std::vector{altTab});
    EXPECT_EQ(eventTaps.takenKeyChords().value(), std::vector{altTab});
    EXPECT_EQ(
        std::count_if(fixture.lines.begin(), fixture.lines.end(),
                      [](const std::string& line) { return line.find("Another program holds") != std::string::npos; }),
        1);
    fixture.recording.add("accept", eventMask::keyDown, EventTapOptions::filtering);
    fixture.recording.swallowing = {keyCode::tab};
    keyboard.type("\t");
    EXPECT_TRUE(waitUntil([&] { return !fixture.recording.seen.empty(); }));
    field->sync();
    EXPECT_EQ(field->text("multi"), "\t") << "the held Tab was swallowed";
}

TEST(X11EventTapsTest, NothingIsTakenWithoutAWindowManagerAndNoDisplayGivesNoAccess)
{
    X11EventTapsFixture fixture;
    EXPECT_TRUE(fixture.eventTaps.probeKeyChords({tab, shiftTab, altTab}).empty());
    EXPECT_TRUE(fixture.eventTaps.takenKeyChords().value().empty());

    X11EventTaps withoutDisplay(fixture.executor, nullptr, ":9999");
    EXPECT_FALSE(withoutDisplay.preflightListenEventAccess());
    EXPECT_FALSE(withoutDisplay.requestListenEventAccess());
    EXPECT_EQ(withoutDisplay.listenEventAccessRequestCount(), 1U);
    EXPECT_EQ(withoutDisplay.createSessionTap(eventMask::keyDown, EventTapOptions::listenOnly,
                                              [](InputEventType, const InputEvent& event) { return event; }),
              nullptr);

    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_TRUE(fixture.eventTaps.preflightListenEventAccess());
    EXPECT_TRUE(fixture.eventTaps.requestListenEventAccess());
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(std::count_if(fixture.lines.begin(), fixture.lines.end(),
                            [](const std::string& line) { return line.find("Wayland") != std::string::npos; }),
              1);
}

}  // namespace
}  // namespace quillora::platform
