#include "platform/linux/X11KeyTranslation.h"

#include "platform/KeyCodes.h"
#include "platform/linux/X11Display.h"
#include "support/desktop/DesktopSuite.h"
#include "support/linux/MainContextWait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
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

}  // namespace
}  // namespace quillora::platform
