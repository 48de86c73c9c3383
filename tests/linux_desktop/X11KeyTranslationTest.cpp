#include "platform/linux/X11KeyTranslation.h"

#include "platform/KeyCodes.h"
#include "platform/linux/GLibMainExecutor.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/X11KeymapReader.h"
#include "platform/linux/X11XkbReads.h"
#include "support/desktop/DesktopSuite.h"
#include "support/desktop/ServerGrab.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that GoogleTest uses as names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace quillora::platform {
namespace {

using Key = KeyTranslationTable::Key;
using testing::waitUntil;

QUILLORA_DESKTOP_SUITE(X11KeyTranslationTest, "--no-a11y");

constexpr ModifierFlags arrow = modifierFlag::numericPad | modifierFlag::function;

void setLayout(const std::string& arguments)
{
    ASSERT_EQ(std::system(("setxkbmap " + arguments).c_str()), 0) << arguments;
}

std::uint32_t xKeyCodeOf(X11Display& display, const char* keysymName)
{
    return XKeysymToKeycode(display.native(), XStringToKeysym(keysymName));
}

TEST(X11KeyTranslationTest, TranslatesTheKeysOfTheUSLayoutBothWays)
{
    setLayout("us");
    X11Display display;
    X11KeyTranslation translation(display);
    struct Case {
        const char* keysymName;
        unsigned int state;
        Key expected;
    };
    const std::vector<Case> cases{
        {"Tab", 0, {keyCode::tab, 0, u"\t"}},
        {"Tab", ShiftMask, {keyCode::tab, modifierFlag::shift, u"\t"}},
        {"Tab", Mod1Mask, {keyCode::tab, modifierFlag::option, u"\t"}},
        {"Tab", Mod4Mask, {keyCode::tab, modifierFlag::control, u"\t"}},
        {"Return", 0, {keyCode::returnKey, 0, u"\r"}},
        {"KP_Enter", 0, {keyCode::keypadEnter, modifierFlag::numericPad, u"\x0003"}},
        {"BackSpace", 0, {keyCode::deleteBackward, 0, u"\x007F"}},
        {"Escape", 0, {keyCode::escape, 0, u"\x001B"}},
        {"Delete", 0, {keyCode::deleteForward, modifierFlag::function, u"\uF728"}},
        {"Left", 0, {keyCode::leftArrow, arrow, u"\uF702"}},
        {"Right", 0, {keyCode::rightArrow, arrow, u"\uF703"}},
        {"Down", 0, {keyCode::downArrow, arrow, u"\uF701"}},
        {"Up", 0, {keyCode::upArrow, arrow, u"\uF700"}},
        {"Home", 0, {115, 0, u"\uF729"}},
        {"End", 0, {119, 0, u"\uF72B"}},
        {"Prior", 0, {116, 0, u"\uF72C"}},
        {"Next", 0, {121, 0, u"\uF72D"}},
        {"F1", 0, {122, 0, u"\uF704"}},
        {"F12", 0, {111, 0, u"\uF70F"}},
        {"a", ControlMask, {keyCode::a, modifierFlag::command, u"a"}},
        {"a", LockMask, {keyCode::a, modifierFlag::capsLock, u"A"}},
        {"z", 0, {keyCode::z, 0, u"z"}},
        {"x", 0, {keyCode::x, 0, u"x"}},
        {"v", ShiftMask, {keyCode::v, modifierFlag::shift, u"V"}},
        {"3", 0, {keyCode::three, 0, u"3"}},
        {"4", ShiftMask, {keyCode::four, modifierFlag::shift, u"$"}},
        {"5", 0, {keyCode::five, 0, u"5"}},
        {"space", 0, {keyCode::space, 0, u" "}},
    };
    for (const Case& c : cases) {
        const std::uint32_t xKeyCode = xKeyCodeOf(display, c.keysymName);
        EXPECT_EQ(translation.translate(xKeyCode, c.state), c.expected) << c.keysymName << " " << c.state;
        EXPECT_EQ(translation.xKey(c.expected.keyCode, c.expected.flags),
                  (X11KeyTranslation::XKey{xKeyCode, c.state & ~LockMask}))
            << c.keysymName << " " << c.state;
    }
}

TEST(X11KeyTranslationTest, FollowsTheLayoutAndItsGroup)
{
    setLayout("us");
    X11Display display;
    X11KeyTranslation translation(display);
    const std::uint32_t usY = xKeyCodeOf(display, "y");
    const std::uint32_t usZ = xKeyCodeOf(display, "z");

    setLayout("de");
    ASSERT_TRUE(waitUntil([&] { return translation.keysym(usY, 0, 0) == 'z'; })) << "the key map is read again";
    EXPECT_EQ(translation.translate(usY, 0), (Key{keyCode::z, 0, u"z"}));
    EXPECT_EQ(translation.xKey(keyCode::z, modifierFlag::command), (X11KeyTranslation::XKey{usY, ControlMask}));

    setLayout("us,ru");
    ASSERT_TRUE(waitUntil([&] { return translation.keysym(usY, 0, 0) == 'y'; }));
    ASSERT_TRUE(XkbLockGroup(display.native(), XkbUseCoreKbd, 1));
    ASSERT_TRUE(waitUntil([&] { return translation.currentGroup() == 1; }));
    EXPECT_EQ(translation.translate(usZ, ControlMask), (Key{keyCode::z, modifierFlag::command, u"я"}));
    EXPECT_EQ(translation.xKey(keyCode::v, modifierFlag::command),
              (X11KeyTranslation::XKey{xKeyCodeOf(display, "v"), ControlMask}))
        << "the Latin group's key";
    XkbLockGroup(display.native(), XkbUseCoreKbd, 0);
    setLayout("us");
}

// The key map read within the display's reply limit, and on a connection of its own that waits
// as long as the server takes, against Xlib's own reading and translation: every key at every
// group and at the levels the modifiers choose, in layouts of one to three groups.
TEST(X11KeyTranslationTest, ReadsTheKeyMapAsXlibTranslatesIt)
{
    X11Display display;
    xcb_connection_t* own = xcb_connect(nullptr, nullptr);
    ASSERT_TRUE(useXkb(own));
    for (const auto& [layout, waiting] : std::vector<std::pair<const char*, bool>>{{"us", false},
                                                                                   {"de", false},
                                                                                   {"fr", false},
                                                                                   {"us,ru", false},
                                                                                   {"de,gr,il", false},
                                                                                   {"de", true},
                                                                                   {"us,ru", true}}) {
        SCOPED_TRACE(std::string(layout) + (waiting ? ", own connection" : ", bounded"));
        setLayout(layout);
        const std::optional<XkbKeyboardMap> read = waiting ? readXkbKeyboardMapWaiting(own)
                                                           : readXkbKeyboardMap(display);
        XkbDescPtr xlib = XkbGetMap(display.native(), XkbAllClientInfoMask, XkbUseCoreKbd);
        ASSERT_TRUE(read);
        ASSERT_NE(xlib, nullptr);
        EXPECT_EQ(read->minKeyCode, xlib->min_key_code);
        EXPECT_EQ(read->maxKeyCode, xlib->max_key_code);
        int differences = 0;
        for (unsigned int code = xlib->min_key_code; code <= xlib->max_key_code; ++code) {
            for (const unsigned int modifiers :
                 {0U, unsigned{ShiftMask}, unsigned{LockMask}, unsigned{ShiftMask | LockMask}, unsigned{Mod2Mask},
                  unsigned{Mod5Mask}, unsigned{ShiftMask | Mod5Mask}, unsigned{ControlMask}, unsigned{Mod1Mask}}) {
                for (unsigned int group = 0; group < 4; ++group) {
                    const unsigned int state = XkbBuildCoreState(modifiers, group);
                    unsigned int consumed = 0;
                    KeySym expected = NoSymbol;
                    XkbTranslateKeyCode(xlib, static_cast<KeyCode>(code), state, &consumed, &expected);
                    if (read->keysym(code, state) != expected && ++differences <= 5) {
                        ADD_FAILURE() << "key " << code << " state 0x" << std::hex << state << ": 0x"
                                      << read->keysym(code, state) << " where Xlib has 0x" << expected;
                    }
                }
            }
        }
        EXPECT_EQ(differences, 0);
        XkbFreeKeyboard(xlib, XkbAllComponentsMask, True);
    }
    xcb_disconnect(own);
    setLayout("us");
}

TEST(X11KeyTranslationTest, ReadsTheStateAndTheRepeatControlsAsXlibDoes)
{
    X11Display display;
    Display* native = display.native();
    unsigned int delay = 0;
    unsigned int interval = 0;
    ASSERT_TRUE(XkbGetAutoRepeatRate(native, XkbUseCoreKbd, &delay, &interval));
    ASSERT_TRUE(XkbSetAutoRepeatRate(native, XkbUseCoreKbd, 333, 27));
    ASSERT_TRUE(XkbLockModifiers(native, XkbUseCoreKbd, LockMask, LockMask));
    XSync(native, False);

    const std::optional<XkbRepeatControls> controls = readXkbRepeatControls(display);
    XkbDescPtr xlib = XkbGetMap(native, 0, XkbUseCoreKbd);
    ASSERT_NE(xlib, nullptr);
    ASSERT_EQ(XkbGetControls(native, XkbAllControlsMask, xlib), Success);
    ASSERT_TRUE(controls);
    EXPECT_EQ(controls->delay, 333U);
    EXPECT_EQ(controls->interval, 27U);
    EXPECT_EQ(controls->enabled, (xlib->ctrls->enabled_ctrls & XkbRepeatKeysMask) != 0);
    EXPECT_EQ(controls->perKey, std::vector<std::uint8_t>(std::begin(xlib->ctrls->per_key_repeat),
                                                          std::end(xlib->ctrls->per_key_repeat)));
    XkbFreeKeyboard(xlib, XkbAllComponentsMask, True);

    const std::optional<XkbKeyboardState> state = readXkbKeyboardState(display);
    XkbStateRec expected{};
    ASSERT_EQ(XkbGetState(native, XkbUseCoreKbd, &expected), Success);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->modifiers, expected.mods);
    EXPECT_EQ(state->lockedModifiers, expected.locked_mods);
    EXPECT_EQ(state->lockedModifiers & LockMask, unsigned{LockMask});
    EXPECT_EQ(state->group, expected.group);

    XkbLockModifiers(native, XkbUseCoreKbd, LockMask, 0);
    XkbSetAutoRepeatRate(native, XkbUseCoreKbd, delay, interval);
    XSync(native, False);
}

// A key code lent to a character by another client while it holds the server grabbed, as the
// program's own key poster lends spare codes: the notice costs the translation no more than the
// reply limit, the map before serves meanwhile, and the new one is read once the server answers.
TEST(X11KeyTranslationTest, AKeyMapChangedWhileTheServerAnswersNobodyIsReadOnceItAnswers)
{
    setLayout("us");
    X11Display display;
    X11KeyTranslation translation(display);
    int xkbEvents = 0;
    int error = 0;
    int opcode = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(display.native(), &opcode, &xkbEvents, &error, &major, &minor));
    // After the translation's own handler, which is older.
    bool noticed = false;
    const foundation::Subscription notices = display.addEventHandler([&](const XEvent& event) {
        noticed = noticed ||
                  (event.type == xkbEvents && reinterpret_cast<const XkbEvent&>(event).any.xkb_type == XkbMapNotify);
    });
    const auto [lowest, highest] = translation.keyCodeRange();
    std::uint32_t spare = 0;
    for (std::uint32_t code = highest; code >= lowest && spare == 0; --code) {
        if (translation.keysym(code, 0, 0) == 0 && translation.keysym(code, ShiftMask, 0) == 0) {
            spare = code;
        }
    }
    ASSERT_NE(spare, 0U);
    const KeySym lent = XStringToKeysym("eacute");
    const std::uint64_t before = translation.keymapGeneration();

    {
        testing::ServerGrab grab([&](Display* other) {
            KeySym levels[] = {lent, lent};
            XChangeKeyboardMapping(other, static_cast<int>(spare), 2, levels, 1);
        });
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntil([&] { return noticed; }));
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 1.0)
            << "the notice held the main thread until the server answered";
        EXPECT_EQ(translation.keysym(spare, 0, 0), 0U) << "the map before serves while the server answers nobody";
    }
    EXPECT_TRUE(waitUntil([&] { return translation.keysym(spare, 0, 0) == lent; })) << "read once it answers";
    EXPECT_GT(translation.keymapGeneration(), before);
    setLayout("us");
}

// The key poster's reader waits on a thread and a connection of its own for as long as the server
// takes: while another client holds the server, a read asked for (twice) neither holds the main
// thread nor gives up after the reply limit, and once the server answers the one map handed over
// is the one the server has now.
TEST(X11KeyTranslationTest, TheKeymapReaderHandsOverTheServersMapOnceItAnswers)
{
    setLayout("us");
    GLibMainExecutor executor;
    foundation::MainExecutor::Scope scope{executor};
    X11Display display;
    X11KeymapReader reader(executor);
    int handedOver = 0;
    std::optional<XkbKeyboardMap> handed;
    const auto read = [&] {
        reader.read([&](std::optional<XkbKeyboardMap> map) {
            ++handedOver;
            handed = std::move(map);
        });
    };
    read();
    ASSERT_TRUE(waitUntil([&] { return handedOver == 1; }));
    ASSERT_TRUE(handed);
    std::uint32_t spare = 0;
    for (std::uint32_t code = handed->maxKeyCode; code >= handed->minKeyCode && spare == 0; --code) {
        if (handed->keysym(code, 0) == 0 && handed->keysym(code, ShiftMask) == 0) {
            spare = code;
        }
    }
    ASSERT_NE(spare, 0U);
    const KeySym lent = XStringToKeysym("eacute");

    {
        testing::ServerGrab grab([&](Display* other) {
            KeySym levels[] = {lent, lent};
            XChangeKeyboardMapping(other, static_cast<int>(spare), 2, levels, 1);
        });
        const auto started = std::chrono::steady_clock::now();
        read();
        read();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 1.0)
            << "asking held the main thread";
        // Twice the limit a bounded read waits: the reader is still waiting, not failed.
        EXPECT_FALSE(waitUntil([&] { return handedOver > 1; },
                               2 * std::chrono::duration<double>(X11Display::replyLimit).count()));
        EXPECT_TRUE(reader.isReading());
    }
    ASSERT_TRUE(waitUntil([&] { return handedOver == 2; })) << "handed over once the server answers";
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->keysym(spare, 0), lent);
    EXPECT_FALSE(reader.isReading());
    const std::optional<XkbKeyboardMap> bounded = readXkbKeyboardMap(display);
    ASSERT_TRUE(bounded);
    for (std::uint32_t code = bounded->minKeyCode; code <= bounded->maxKeyCode; ++code) {
        EXPECT_EQ(handed->keysym(code, 0), bounded->keysym(code, 0)) << code;
    }
    // Handed over in order: a map for the first of the two reads would have come before this one's.
    read();
    ASSERT_TRUE(waitUntil([&] { return handedOver >= 3; }));
    EXPECT_EQ(handedOver, 3) << "one map for both reads";
    setLayout("us");
}

}  // namespace
}  // namespace quillora::platform
