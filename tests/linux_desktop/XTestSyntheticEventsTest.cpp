#include "platform/linux/XTestSyntheticEvents.h"

#include "foundation/Utf8.h"
#include "input/SyntheticEventTag.h"
#include "platform/KeyCodes.h"
#include "platform/linux/GLibMainExecutor.h"
#include "platform/linux/X11EventTaps.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/TestField.h"
#include "support/desktop/XTestKeyboard.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
using testing::TestFieldOptions;
using testing::TestFieldToolkit;
using testing::waitUntil;
using testing::XTestKeyboard;

QUILLORA_DESKTOP_SUITE(XTestSyntheticEventsTest, "--no-a11y");
QUILLORA_DESKTOP_SUITE(XTestSyntheticEventsWithoutXTestTest, "--no-a11y --no-xtest");

struct Fixture {
    Fixture()
    {
        auto tap = taps.createSessionTap(
            eventMask::keyDownAndUp, EventTapOptions::filtering,
            [this](InputEventType type, const InputEvent& event) { return onEvent ? onEvent(type, event) : event; });
        tap->attachToMainLoop();
        tap_ = std::move(tap);
    }

    // A key-down and key-up as the program's inserter posts them: the tag on both.
    void post(std::uint16_t code, ModifierFlags flags, const std::u16string& characters = {})
    {
        for (const bool down : {true, false}) {
            std::optional<InputEvent> event = events.createKeyboardEvent(code, down);
            ASSERT_TRUE(event);
            event->flags = flags;
            if (!characters.empty()) {
                event->characters = characters;
            }
            event->sourceUserData = syntheticEventTag;
            events.post(*event);
        }
    }
    void postText(const std::string& text) { post(keyCode::a, 0, foundation::text::toUtf16(text)); }

    std::vector<InputEvent> keyDowns(bool tagged) const
    {
        std::vector<InputEvent> found;
        std::ranges::copy_if(seen, std::back_inserter(found), [&](const InputEvent& event) {
            return event.type == InputEventType::keyDown && (event.sourceUserData == syntheticEventTag) == tagged;
        });
        return found;
    }

    GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    std::vector<std::string> lines;
    X11EventTaps taps{executor, nullptr, nullptr, [this](std::string_view line) { lines.emplace_back(line); }};
    XTestSyntheticEvents events{executor, taps};
    std::vector<InputEvent> seen;
    std::function<std::optional<InputEvent>(InputEventType, const InputEvent&)> onEvent =
        [this](InputEventType, const InputEvent& event) {
            seen.push_back(event);
            return event;
        };

private:
    std::unique_ptr<EventTap> tap_;
};

std::unique_ptr<TestField> focusedField(TestFieldToolkit toolkit, const std::string& name, bool tabStays = false)
{
    TestFieldOptions options;
    options.qtAccessibility = false;
    options.tabStays = tabStays;
    auto field = TestField::start(toolkit, options);
    field->send("focus " + name);
    EXPECT_TRUE(field->waitFor([&] { return field->focused() == name; }));
    field->send("set " + name + " ");
    EXPECT_TRUE(field->sync() && field->text(name) == "");
    return field;
}

// The core modifiers that the server's keyboard has down now.
unsigned int modifiersNow()
{
    Display* display = XOpenDisplay(nullptr);
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    XCloseDisplay(display);
    return state.mods;
}

void setLayout(const std::string& arguments)
{
    ASSERT_EQ(std::system(("setxkbmap " + arguments).c_str()), 0) << arguments;
}

TEST(XTestSyntheticEventsTest, TextTypesExactlyAndReachesTheTapsOnceTagged)
{
    Fixture fixture;
    ASSERT_TRUE(fixture.events.isAvailable());
    const std::string text = "Hello wörld 👍 ñ—";
    struct Case {
        const char* description;
        TestFieldToolkit toolkit;
        const char* layout;
    };
    for (const Case& c : {Case{"Qt, us", TestFieldToolkit::qt, "us"}, Case{"GTK, us", TestFieldToolkit::gtk, "us"},
                          Case{"Qt, de", TestFieldToolkit::qt, "de"}}) {
        setLayout(c.layout);
        auto field = focusedField(c.toolkit, "single");
        fixture.seen.clear();
        fixture.postText(text);
        EXPECT_TRUE(field->waitFor([&] { return field->text("single") == text; }))
            << c.description << ": " << field->text("single").value_or("(none)");
        ASSERT_TRUE(waitUntil([&] { return !fixture.keyDowns(true).empty(); }));
        field->sync();
        const std::vector<InputEvent> tagged = fixture.keyDowns(true);
        ASSERT_EQ(tagged.size(), 1U) << c.description;
        EXPECT_EQ(tagged[0].characters, foundation::text::toUtf16(text));
        EXPECT_EQ(tagged[0].keyCode, keyCode::a);
        EXPECT_TRUE(fixture.keyDowns(false).empty()) << c.description << ": no X key of the post is the user's";
    }
    setLayout("us");

    // More distinct characters than the layout has, in one event, and the user typing between
    // two posts.
    auto field = focusedField(TestFieldToolkit::qt, "single");
    const std::string greek = "αβγδεζηθικλμνξοπρστυ";
    fixture.seen.clear();
    fixture.postText(greek);
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == greek; }, 10))
        << field->text("single").value_or("(none)");
    XTestKeyboard keyboard;
    keyboard.type("xy");
    fixture.post(keyCode::deleteBackward, 0);
    EXPECT_TRUE(field->waitFor([&] { return field->text("single") == greek + "x"; }, 10))
        << field->text("single").value_or("(none)");
    // The field can show the result before the taps' own connection has read the raw events,
    // which come in the server's order: the user's keys before the posted backspace.
    ASSERT_TRUE(waitUntil([&] { return fixture.keyDowns(true).size() >= 2; }));
    field->sync();
    ASSERT_EQ(fixture.keyDowns(true).size(), 2U);
    EXPECT_EQ(fixture.keyDowns(true)[1].keyCode, keyCode::deleteBackward);
    std::vector<std::u16string> untagged;
    for (const InputEvent& event : fixture.keyDowns(false)) {
        untagged.push_back(event.characters);
    }
    EXPECT_EQ(untagged, (std::vector<std::u16string>{u"x", u"y"}));
}

// One busy child process per core while it lives: the work of other programs on a loaded
// machine, which delays every client's handling of its events.
class BusyCores {
public:
    BusyCores()
    {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        for (long core = 0; core < cores; ++core) {
            const pid_t child = fork();
            if (child == 0) {
                for (volatile unsigned long turn = 0;; turn = turn + 1) {}
            }
            if (child > 0) {
                children_.push_back(child);
            }
        }
    }
    ~BusyCores()
    {
        for (const pid_t child : children_) {
            kill(child, SIGKILL);
        }
        for (const pid_t child : children_) {
            waitpid(child, nullptr, 0);
        }
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::vector<pid_t> children_;
};

long long steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Characters the layout lacks go out through key codes mapped for them, and a busy client reads
// the new key map late, when it handles the key: every character must arrive all the same, in
// GTK and in Qt, while every core of the machine is busy.
TEST(XTestSyntheticEventsTest, CharactersTheLayoutLacksArriveWhileEveryCoreIsBusy)
{
    Fixture fixture;
    struct Text {
        const char* description;
        std::string text;
    };
    const std::vector<Text> texts{
        {"Greek", "αβγδεζηθικλμνξοπρστυ"},
        {"CJK", "日本語の文章"},
        {"emoji", "👍🎉🙂🚀"},
        {"typographic punctuation", "é ñ — “ ” ‘ ’ …"},
    };
    // More characters than the spare key codes can carry at once: they take the places of the
    // ones above once those are old enough.
    const Text more{"more CJK than there are places",
                    "一二三四五六七八九十百千万円日月火水木金土年時分秒上下左右中大小山川田人口目耳手足"};
    constexpr int rounds = 20;
    for (const TestFieldToolkit toolkit : {TestFieldToolkit::gtk, TestFieldToolkit::qt}) {
        const std::string name = toolkit == TestFieldToolkit::gtk ? "GTK" : "Qt";
        auto field = focusedField(toolkit, "single");
        // From when the field is up, which on a loaded machine takes long and is not the point.
        const BusyCores busy;
        std::map<std::string, int> arrived;
        double longest = 0;
        const auto type = [&](const Text& text, int round) {
            field->send("set single ");
            ASSERT_TRUE(field->sync() && field->text("single") == "") << name;
            const std::size_t keysBefore = field->keys().size();
            const std::size_t linesBefore = field->lines().size();
            const long long postedAt = steadyMicroseconds();
            fixture.postText(text.text);
            if (!field->waitFor([&] { return field->text("single") == text.text; }, 10)) {
                std::string keysyms;
                for (std::size_t index = keysBefore; index < field->keys().size(); ++index) {
                    char hex[16];
                    std::snprintf(hex, sizeof hex, " %lx", field->keys()[index].keysym);
                    keysyms += hex;
                }
                std::string reports;
                for (std::size_t index = linesBefore; index < field->lines().size(); ++index) {
                    reports += "\n  " + field->lines()[index];
                }
                ADD_FAILURE() << name << ", " << text.description << ", round " << round << ": "
                              << field->text("single").value_or("(none)") << "; the field got the keysyms" << keysyms
                              << "; its reports:" << reports;
                return;
            }
            ++arrived[text.description];
            longest = std::max(longest, (field->keys().back().microseconds - postedAt) / 1000.0);
        };
        for (int round = 0; round < rounds; ++round) {
            for (const Text& text : texts) {
                type(text, round);
            }
        }
        for (const Text& text : texts) {
            EXPECT_EQ(arrived[text.description], rounds) << name << ", " << text.description;
        }
        type(more, 0);
        EXPECT_EQ(arrived[more.description], 1) << name;
        // Shift, pressed for the characters on a shifted level, is up again once the keys came
        // back: none was taken for the user's and pressed again.
        EXPECT_TRUE(waitUntil([] { return (modifiersNow() & ShiftMask) == 0; })) << name;
        std::printf("%s: the last key of a text reached the field %.0f ms after the post at the longest\n",
                    name.c_str(), longest);
    }
}

// An application that stops reading for a while (stopped, or starved on a busy machine) reads
// the key map only when it reads the keys: a spare code lent to another character meanwhile
// would type that one. A text of more characters than the spare codes carry waits until the
// application has read the keys of the first ones, however long that takes.
TEST(XTestSyntheticEventsTest, AnApplicationThatStopsReadingGetsEveryCharacterOfALongText)
{
    Fixture fixture;
    const std::string text = "一二三四五六七八九十百千万円日月火水木金土年時分秒上下左右中大小山川田人口目耳手足";
    for (const TestFieldToolkit toolkit : {TestFieldToolkit::gtk, TestFieldToolkit::qt}) {
        const std::string name = toolkit == TestFieldToolkit::gtk ? "GTK" : "Qt";
        auto field = focusedField(toolkit, "single");
        ASSERT_EQ(kill(field->processIdentifier(), SIGSTOP), 0);
        fixture.postText(text);
        // The application stays stopped for longer than a code keeps its character when nobody
        // can be asked whether the keys were read.
        (void)waitUntil([] { return false; }, SpareKeyCodes::reuseSeconds + 1.0);
        ASSERT_EQ(kill(field->processIdentifier(), SIGCONT), 0);
        EXPECT_TRUE(field->waitFor([&] { return field->text("single") == text; }, 15))
            << name << ": " << field->text("single").value_or("(none)");
    }
}

// Another program typing at the same time (a second typing tool, a remote desktop's keyboard)
// gets its keys in before or after a posted text, never inside it, however the server shares
// its time between the two.
TEST(XTestSyntheticEventsTest, AnotherProgramsKeysLandBeforeOrAfterAPostedTextNeverInside)
{
    Fixture fixture;
    auto field = focusedField(TestFieldToolkit::gtk, "single");
    std::string text;
    while (text.size() < 3000) {
        text += "abcdefghij";
    }
    constexpr int otherKeys = 300;
    // The server turns to the other program only now and then: a few rounds.
    for (int round = 0; round < 3; ++round) {
        field->send("set single ");
        ASSERT_TRUE(field->sync() && field->text("single") == "");
        {
            // A busy machine, on which the server is often interrupted in the middle of the text.
            const BusyCores busy;
            std::atomic<int> typed{0};
            std::thread typist([&] {
                XTestKeyboard keyboard;
                for (int key = 0; key < otherKeys; ++key) {
                    keyboard.type("x");
                    ++typed;
                }
            });
            const bool typing = waitUntil([&] { return typed > 0; });
            fixture.postText(text);
            typist.join();
            ASSERT_TRUE(typing);
        }
        ASSERT_TRUE(
            field->waitFor([&] { return field->text("single").value_or("").size() == text.size() + otherKeys; }, 60))
            << field->text("single").value_or("(none)").size() << " characters";
        const std::string got = *field->text("single");
        const std::size_t first = got.find('a');
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(got.substr(first, text.size()), text)
            << "round " << round << ": the other program's keys came inside";
    }
}

TEST(XTestSyntheticEventsTest, ModifiersTheUserHoldsDoNotChangeThePostedText)
{
    Fixture fixture;
    auto field = focusedField(TestFieldToolkit::qt, "single");
    XTestKeyboard keyboard;
    struct Case {
        const char* key;
        bool lock;  // pressed and released before and after, instead of held
        unsigned int modifier;
    };
    // The user's keys reach the program some time after the server handled them: a post made
    // before would not know of them, as it would not for a real keyboard.
    const auto handled = [&](std::size_t events) {
        ASSERT_TRUE(waitUntil([&] { return fixture.seen.size() >= events; })) << fixture.seen.size();
    };
    for (const Case& c :
         {Case{"Shift_L", false, ShiftMask}, Case{"Alt_L", false, Mod1Mask}, Case{"Caps_Lock", true, LockMask}}) {
        field->send("set single ");
        ASSERT_TRUE(field->sync() && field->text("single") == "");
        fixture.seen.clear();
        keyboard.press(c.key);
        if (c.lock) {
            keyboard.release(c.key);
        }
        handled(c.lock ? 2 : 1);
        fixture.postText("fox");
        EXPECT_TRUE(field->waitFor([&] { return field->text("single") == "fox"; }))
            << c.key << ": " << field->text("single").value_or("(none)");
        EXPECT_TRUE(waitUntil([&] { return (modifiersNow() & c.modifier) != 0; })) << c.key << " is down again";
        if (c.lock) {
            keyboard.press(c.key);
        }
        keyboard.release(c.key);
    }

    // Shift still held after the post types the user's next letter in capitals.
    field->send("set single ");
    ASSERT_TRUE(field->sync() && field->text("single") == "");
    fixture.seen.clear();
    keyboard.press("Shift_L");
    handled(1);
    fixture.postText("fox");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "fox"; }));
    ASSERT_TRUE(waitUntil([&] { return (modifiersNow() & ShiftMask) != 0; })) << "Shift is pressed again";
    keyboard.type("a");
    EXPECT_TRUE(field->waitFor([&] { return field->text("single") == "foxA"; }))
        << field->text("single").value_or("(none)");
    keyboard.release("Shift_L");

    // Shift let go while the post is under way is not pressed again.
    field->send("set single ");
    ASSERT_TRUE(field->sync() && field->text("single") == "");
    fixture.seen.clear();
    keyboard.press("Shift_L");
    handled(1);
    fixture.seen.clear();
    fixture.onEvent = [&](InputEventType type, const InputEvent& event) {
        fixture.seen.push_back(event);
        if (type == InputEventType::keyDown && event.sourceUserData == syntheticEventTag) {
            keyboard.release("Shift_L");
        }
        return event;
    };
    fixture.postText("fox");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "fox"; }));
    ASSERT_TRUE(waitUntil([&] { return !fixture.keyDowns(true).empty(); }));
    fixture.onEvent = nullptr;
    keyboard.type("a");
    EXPECT_TRUE(field->waitFor([&] { return field->text("single") == "foxa"; }))
        << field->text("single").value_or("(none)");
    EXPECT_EQ(modifiersNow() & (ShiftMask | Mod1Mask), 0U);

    // A text posted once the taps have seen the Shift of the text before go down, and not yet
    // come up: that Shift is the poster's, not one the user holds, and nothing presses it again.
    field->send("set single ");
    ASSERT_TRUE(field->sync() && field->text("single") == "");
    bool postedMore = false;
    fixture.onEvent = [&](InputEventType type, const InputEvent& event) {
        if (type == InputEventType::keyDown && event.sourceUserData == syntheticEventTag && !postedMore) {
            postedMore = true;
            fixture.postText("b");
        }
        return event;
    };
    fixture.postText("A");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "Ab"; }))
        << field->text("single").value_or("(none)");
    fixture.onEvent = nullptr;
    // A Shift pressed again would follow once the keys have come back to the taps.
    EXPECT_FALSE(
        waitUntil([] { return (modifiersNow() & ShiftMask) != 0; }, XTestSyntheticEvents::keyReturnSeconds + 0.5))
        << "Shift is down after the post";
    keyboard.type("c");
    EXPECT_TRUE(field->waitFor([&] { return field->text("single") == "Abc"; }))
        << field->text("single").value_or("(none)");
}

TEST(XTestSyntheticEventsTest, KeysPostedForAHeldPressLandAfterIt)
{
    Fixture fixture;
    auto field = focusedField(TestFieldToolkit::qt, "multi");
    ASSERT_TRUE(fixture.taps.holdKeyChords({{keyCode::tab, 0}}).empty());
    XTestKeyboard keyboard;
    struct Case {
        const char* description;
        // What the taps said ahead, and what the tap answers when the press comes.
        bool ready;
        bool swallow;
        std::string text;
    };
    const std::vector<Case> cases{
        {"taken and swallowed", true, true, "fox"},
        {"passed", false, false, "\tfox"},
        // Taken on the strength of what was said ahead, then not wanted: typed again after what
        // the tap posted while it had the key.
        {"taken, then passed", true, false, "fox\t"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.description);
        field->send("set multi ");
        ASSERT_TRUE(field->sync() && field->text("multi") == "");
        fixture.taps.setHeldChordReadiness([&](KeyChord) { return test.ready; });
        fixture.taps.publishHeldChordReadiness();
        fixture.onEvent = [&](InputEventType type, const InputEvent& event) -> std::optional<InputEvent> {
            if (type == InputEventType::keyDown && event.keyCode == keyCode::tab && event.sourceUserData == 0) {
                fixture.postText("fox");
                if (test.swallow) {
                    return std::nullopt;
                }
            }
            return event;
        };
        keyboard.type("\t");
        EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == test.text; }))
            << field->text("multi").value_or("(none)");
        field->sync();
        EXPECT_EQ(field->text("multi"), test.text);
        // The answers read this case, which ends here, while the loop still runs.
        fixture.onEvent = nullptr;
        fixture.taps.setHeldChordReadiness(nullptr);
    }
}

// A Shift-Tab the program took and then typed again, while the user had already let go of Shift:
// the taps still saw Shift down, the server no longer had it. The field must get Shift-Tab (which
// it ignores), not a Tab.
TEST(XTestSyntheticEventsTest, AHeldChordTypedAgainKeepsItsModifiersAfterTheUserLetGo)
{
    Fixture fixture;
    for (const TestFieldToolkit toolkit : {TestFieldToolkit::gtk, TestFieldToolkit::qt}) {
        auto field = focusedField(toolkit, "multi", true);
        ASSERT_TRUE(fixture.taps.holdKeyChords({{keyCode::tab, modifierFlag::shift}}).empty());
        fixture.taps.setHeldChordReadiness([](KeyChord) { return true; });
        fixture.taps.publishHeldChordReadiness();
        XTestKeyboard keyboard;
        fixture.seen.clear();
        fixture.onEvent = [&](InputEventType type, const InputEvent& event) -> std::optional<InputEvent> {
            fixture.seen.push_back(event);
            if (type == InputEventType::keyDown && event.keyCode == keyCode::tab && event.sourceUserData == 0) {
                keyboard.release("Tab");
                keyboard.release("Shift_L");
            }
            return event;
        };
        keyboard.press("Shift_L");
        // The taps have handled every key before the press, so the press is taken at once, as
        // published, however slow the build.
        ASSERT_TRUE(waitUntil([&] { return !fixture.seen.empty(); })) << "the taps saw Shift";
        keyboard.press("Tab");
        ASSERT_TRUE(waitUntil([&] {
            return std::ranges::any_of(
                fixture.lines, [](const std::string& line) { return line.find("typed again") != std::string::npos; });
        })) << "the press was taken and typed again";
        // The line is written as the press is queued to be typed again; the letter comes once the
        // server has it, as a user's next key would. Typed while it was still being typed again,
        // the letter could land inside the Shift press that carries it (on a busy machine the server
        // can switch clients in the middle).
        ASSERT_TRUE(waitUntil([&] { return !fixture.events.hasKeysOnTheirWay(); }))
            << "the Shift-Tab typed again came back";
        fixture.lines.clear();
        fixture.onEvent = nullptr;
        keyboard.type("x");
        EXPECT_TRUE(field->waitFor([&] { return field->text("multi") == "x"; }))
            << (toolkit == TestFieldToolkit::gtk ? "GTK" : "Qt") << ": " << field->text("multi").value_or("(none)");
        EXPECT_TRUE(waitUntil([] { return (modifiersNow() & ShiftMask) == 0; })) << "Shift is up again";
        fixture.taps.setHeldChordReadiness(nullptr);
        fixture.taps.holdKeyChords({});
    }
}

// Two accept keys typed a few milliseconds apart, as when the user presses Tab the instant a
// ghost appears right after another Tab: each press is told of once, as the application got it.
TEST(XTestSyntheticEventsTest, HeldPressesInQuickSuccessionAreEachToldOfOnce)
{
    Fixture fixture;
    auto field = focusedField(TestFieldToolkit::qt, "multi");
    ASSERT_TRUE(fixture.taps.holdKeyChords({{keyCode::tab, 0}, {keyCode::tab, modifierFlag::shift}}).empty());
    fixture.taps.setHeldChordReadiness([](KeyChord) { return true; });
    Display* user = XOpenDisplay(nullptr);
    ASSERT_NE(user, nullptr);
    const KeyCode tabCode = XKeysymToKeycode(user, XK_Tab);
    const KeyCode shiftCode = XKeysymToKeycode(user, XK_Shift_L);
    const KeyCode xCode = XKeysymToKeycode(user, XK_x);
    // What the tap does with the first and the second press: swallow it, swallow it and post
    // text (an accept), or let it pass.
    enum class Answer { swallow, accept, pass };
    struct Case {
        Answer first;
        Answer second;
        // Shift-Tab first, the key for the whole suggestion.
        bool shiftedFirst = false;
    };
    const std::vector<Case> cases{{Answer::swallow, Answer::pass},  {Answer::accept, Answer::pass},
                                  {Answer::accept, Answer::accept}, {Answer::pass, Answer::swallow},
                                  {Answer::pass, Answer::pass},     {Answer::accept, Answer::pass, true}};
    for (const unsigned long gap : {0UL, 3UL, 7UL, 15UL}) {
        for (const Case& test : cases) {
            SCOPED_TRACE("gap " + std::to_string(gap) + " ms, answers " + std::to_string(static_cast<int>(test.first)) +
                         std::to_string(static_cast<int>(test.second)) + (test.shiftedFirst ? " after Shift-Tab" : ""));
            field->send("set multi ");
            ASSERT_TRUE(field->sync() && field->text("multi") == "");
            fixture.taps.publishHeldChordReadiness();
            std::string expected;
            int presses = 0;
            fixture.onEvent = [&](InputEventType type, const InputEvent& event) -> std::optional<InputEvent> {
                if (type != InputEventType::keyDown || event.keyCode != keyCode::tab || event.sourceUserData != 0) {
                    return event;
                }
                const Answer answer = presses++ == 0 ? test.first : test.second;
                if (event.overtaken) {
                    // Keys typed after it are in the field already: it does nothing.
                    return std::nullopt;
                }
                // This thread was too busy to decide it in time (a loaded machine): the field
                // has the press whatever the taps answer, and they hear of it as such.
                if (answer == Answer::pass || event.reachedApplication) {
                    expected += (event.flags & modifierFlag::shift) != 0 ? "" : "\t";
                    return event;
                }
                if (answer == Answer::accept) {
                    fixture.postText("ab");
                    expected += "ab";
                }
                return std::nullopt;
            };
            // The server spaces the keys, so this thread never waits between them.
            if (test.shiftedFirst) {
                XTestFakeKeyEvent(user, shiftCode, True, CurrentTime);
            }
            XTestFakeKeyEvent(user, tabCode, True, CurrentTime);
            XTestFakeKeyEvent(user, tabCode, False, CurrentTime);
            if (test.shiftedFirst) {
                XTestFakeKeyEvent(user, shiftCode, False, CurrentTime);
            }
            XTestFakeKeyEvent(user, tabCode, True, gap);
            XTestFakeKeyEvent(user, tabCode, False, CurrentTime);
            XTestFakeKeyEvent(user, xCode, True, 5);
            XTestFakeKeyEvent(user, xCode, False, CurrentTime);
            XFlush(user);
            ASSERT_TRUE(waitUntil([&] { return presses == 2; })) << presses << " presses told of";
            expected += 'x';
            // A key typed again after the taps' text may land after x: what counts is that the
            // field holds what the taps were told of, no more and no less.
            std::ranges::sort(expected);
            const auto sorted = [&] {
                std::string text = field->text("multi").value_or("(none)");
                std::ranges::sort(text);
                return text;
            };
            field->waitFor([&] { return sorted() == expected; });
            // Nothing else may come: a third press told of, or a key the taps did not hear of.
            waitUntil([] { return false; }, 0.7);
            field->sync();
            EXPECT_EQ(presses, 2);
            EXPECT_EQ(sorted(), expected) << field->text("multi").value_or("(none)");
            if (HasFailure()) {
                for (const std::string& line : fixture.lines) {
                    std::printf("  %s\n", line.c_str());
                }
            }
            fixture.lines.clear();
            // The tap's answers read this case, which ends here, while the loop still runs.
            fixture.onEvent = nullptr;
        }
    }
    XCloseDisplay(user);
}

TEST(XTestSyntheticEventsTest, BackspaceAndPastePairs)
{
    Fixture fixture;
    auto field = focusedField(TestFieldToolkit::qt, "single");
    field->send("set single brown fox");
    ASSERT_TRUE(field->waitFor([&] { return field->text("single") == "brown fox"; }));
    fixture.post(keyCode::deleteBackward, 0);
    fixture.post(keyCode::deleteBackward, 0);
    EXPECT_TRUE(field->waitFor([&] { return field->text("single") == "brown f"; }));

    // Select all, cut, then paste back twice: Command is Control, and the match-style paste is
    // a plain one.
    fixture.post(keyCode::a, modifierFlag::command);
    fixture.post(keyCode::x, modifierFlag::command);
    EXPECT_TRUE(field->waitFor([&] { return field->text("single") == ""; }));
    fixture.post(keyCode::v, modifierFlag::command);
    fixture.post(keyCode::v, modifierFlag::command | modifierFlag::option | modifierFlag::shift);
    EXPECT_TRUE(field->waitFor([&] { return field->text("single") == "brown fbrown f"; }))
        << field->text("single").value_or("(none)");
    field->sync();
    EXPECT_EQ(fixture.keyDowns(true).size(), 6U);
    EXPECT_TRUE(fixture.keyDowns(false).empty());
}

TEST(XTestSyntheticEventsWithoutXTestTest, NoEventCanBeMade)
{
    GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    X11EventTaps taps{executor};
    XTestSyntheticEvents events{executor, taps};
    EXPECT_FALSE(events.isAvailable());
    EXPECT_EQ(events.createKeyboardEvent(keyCode::a, true), std::nullopt);
}

}  // namespace
}  // namespace quillora::platform
