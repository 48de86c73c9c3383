#include "platform/KeyTranslationTable.h"

#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {
namespace {

using X = KeyTranslationTable::XState;
using Key = KeyTranslationTable::Key;

constexpr ModifierFlags shift = modifierFlag::shift;
constexpr ModifierFlags command = modifierFlag::command;
constexpr ModifierFlags option = modifierFlag::option;
constexpr ModifierFlags control = modifierFlag::control;
constexpr ModifierFlags arrow = modifierFlag::numericPad | modifierFlag::function;

TEST(KeyTranslationTableTest, TranslatesXKeysToKeyCodesFlagsAndCharacters)
{
    struct Case {
        const char* description;
        std::uint32_t xKeyCode;
        std::uint32_t keysym;
        std::uint32_t state;
        std::optional<Key> expected;
    };
    const std::vector<Case> cases{
        {"Tab", 23, 0xff09, 0, Key{48, 0, u"\t"}},
        {"Shift-Tab gives ISO_Left_Tab", 23, 0xfe20, X::shift, Key{48, shift, u"\t"}},
        {"Alt-Tab is Option-Tab", 23, 0xff09, X::mod1, Key{48, option, u"\t"}},
        {"Super-Tab is Control-Tab", 23, 0xff09, X::mod4, Key{48, control, u"\t"}},
        {"space", 65, 0x20, 0, Key{49, 0, u" "}},
        {"Return", 36, 0xff0d, 0, Key{36, 0, u"\r"}},
        {"keypad Enter", 104, 0xff8d, 0, Key{76, modifierFlag::numericPad, u"\x0003"}},
        {"BackSpace is Delete", 22, 0xff08, 0, Key{51, 0, u"\x007F"}},
        {"Delete is Forward Delete", 119, 0xffff, 0, Key{117, modifierFlag::function, u"\uF728"}},
        {"Escape", 9, 0xff1b, 0, Key{53, 0, u"\x001B"}},
        {"Left", 113, 0xff51, 0, Key{123, arrow, u"\uF702"}},
        {"Right", 114, 0xff53, 0, Key{124, arrow, u"\uF703"}},
        {"Down", 116, 0xff54, 0, Key{125, arrow, u"\uF701"}},
        {"Up", 111, 0xff52, 0, Key{126, arrow, u"\uF700"}},
        {"Home", 110, 0xff50, 0, Key{115, 0, u"\uF729"}},
        {"End", 115, 0xff57, 0, Key{119, 0, u"\uF72B"}},
        {"Page Up", 112, 0xff55, 0, Key{116, 0, u"\uF72C"}},
        {"Page Down", 117, 0xff56, 0, Key{121, 0, u"\uF72D"}},
        {"F1", 67, 0xffbe, 0, Key{122, 0, u"\uF704"}},
        {"F12", 96, 0xffc9, 0, Key{111, 0, u"\uF70F"}},
        {"keypad 7 with Num Lock", 79, 0xffb7, X::mod2, Key{89, modifierFlag::numericPad, u"7"}},
        {"keypad 7 without Num Lock keeps its place", 79, 0xff95, 0, Key{89, modifierFlag::numericPad, u""}},
        {"Control-A is Command-A carrying a", 38, 'a', X::control, Key{keyCode::a, command, u"a"}},
        {"Shift-Z", 52, 'Z', X::shift, Key{keyCode::z, shift, u"Z"}},
        {"Caps Lock", 52, 'Z', X::lock, Key{keyCode::z, modifierFlag::capsLock, u"Z"}},
        {"x", 53, 'x', 0, Key{keyCode::x, 0, u"x"}},
        {"v", 55, 'v', 0, Key{keyCode::v, 0, u"v"}},
        {"3", 12, '3', 0, Key{keyCode::three, 0, u"3"}},
        {"4", 13, '4', 0, Key{keyCode::four, 0, u"4"}},
        {"5", 14, '5', 0, Key{keyCode::five, 0, u"5"}},
        {"a German z at the US Y place is Z", 29, 'z', 0, Key{keyCode::z, 0, u"z"}},
        {"AltGr sets no flag", 24, '@', X::mod5, Key{12, 0, u"@"}},
        {"a shifted symbol keeps its key's place", 17, '(', X::shift, Key{28, shift, u"("}},
        {"a Russian letter at the US Z place", 52, 0x6d1, X::control, Key{keyCode::z, command, u"я"}},
        {"a Greek capital", 38, 0x7c1, X::shift, Key{keyCode::a, shift, u"Α"}},
        {"a Latin-1 letter", 47, 0xf6, 0, Key{41, 0, u"ö"}},
        {"a Unicode keysym outside the BMP", 38, 0x0101f44d, 0, Key{keyCode::a, 0, u"👍"}},
        {"an unknown keysym on a known key", 38, 0x1008ff12, 0, Key{keyCode::a, 0, u""}},
        {"an unknown keysym on an unknown key", 255, 0x1008ff12, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyTranslationTable::translate(c.xKeyCode, c.keysym, c.state), c.expected) << c.description;
    }
}

TEST(KeyTranslationTableTest, GivesBackTheKeysymPlaceAndStateOfAKey)
{
    struct Case {
        std::uint16_t keyCode;
        std::optional<std::uint32_t> keysym;
        std::optional<std::uint32_t> usXKeyCode;
    };
    const std::vector<Case> cases{
        {keyCode::a, 'a', 38},
        {keyCode::z, 'z', 52},
        {keyCode::v, 'v', 55},
        {keyCode::tab, 0xff09, 23},
        {keyCode::returnKey, 0xff0d, 36},
        {keyCode::deleteBackward, 0xff08, 22},
        {keyCode::space, ' ', 65},
        {keyCode::leftArrow, 0xff51, 113},
        {27, '-', 20},
        {10, std::nullopt, 94},
        {300, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyTranslationTable::keysym(c.keyCode), c.keysym) << c.keyCode;
        EXPECT_EQ(KeyTranslationTable::usXKeyCode(c.keyCode), c.usXKeyCode) << c.keyCode;
        if (c.keysym && c.usXKeyCode) {
            EXPECT_EQ(KeyTranslationTable::keyCode(*c.usXKeyCode, *c.keysym), c.keyCode) << c.keyCode;
        }
    }
    EXPECT_EQ(KeyTranslationTable::xState(shift | command | option | control | modifierFlag::capsLock),
              X::shift | X::control | X::mod1 | X::mod4);
    for (const ModifierFlags flags : {shift, command, option, control}) {
        EXPECT_EQ(KeyTranslationTable::flags(keyCode::a, 'a', KeyTranslationTable::xState(flags)), flags);
    }
}

}  // namespace
}  // namespace quillora::platform
