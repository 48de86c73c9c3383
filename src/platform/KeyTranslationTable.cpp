#include "platform/KeyTranslationTable.h"

#include "platform/KeyCodes.h"
#include "platform/USKeyboardLayout.h"

#include <string_view>

namespace quillora::platform {

namespace {

// X key codes are evdev codes plus 8.
constexpr std::uint32_t evdevOffset = 8;

// Each key code with the evdev code of the key at its place on a US ANSI keyboard.
struct Position {
    std::uint16_t keyCode;
    std::uint16_t evdev;
};

constexpr Position positions[] = {
    {0, 30},
    {1, 31},
    {2, 32},
    {3, 33},
    {4, 35},
    {5, 34},
    {6, 44},
    {7, 45},
    {8, 46},
    {9, 47},
    {10, 86},
    {11, 48},
    {12, 16},
    {13, 17},
    {14, 18},
    {15, 19},
    {16, 21},
    {17, 20},
    {18, 2},
    {19, 3},
    {20, 4},
    {21, 5},
    {22, 7},
    {23, 6},
    {24, 13},
    {25, 10},
    {26, 8},
    {27, 12},
    {28, 9},
    {29, 11},
    {30, 27},
    {31, 24},
    {32, 22},
    {33, 26},
    {34, 23},
    {35, 25},
    {36, 28},
    {37, 38},
    {38, 36},
    {39, 40},
    {40, 37},
    {41, 39},
    {42, 43},
    {43, 51},
    {44, 53},
    {45, 49},
    {46, 50},
    {47, 52},
    {48, 15},
    {49, 57},
    {50, 41},
    {51, 14},
    {53, 1},
    // The modifier keys, Control standing for Command, Super for Control and Alt for Option.
    {54, 97},
    {55, 29},
    {56, 42},
    {57, 58},
    {58, 56},
    {59, 125},
    {60, 54},
    {61, 100},
    {62, 126},
    // The keypad (Clear is Num Lock's place).
    {65, 83},
    {67, 55},
    {69, 78},
    {71, 69},
    {75, 98},
    {76, 96},
    {78, 74},
    {81, 117},
    {82, 82},
    {83, 79},
    {84, 80},
    {85, 81},
    {86, 75},
    {87, 76},
    {88, 77},
    {89, 71},
    {91, 72},
    {92, 73},
    // Function keys, the navigation block (Help is Insert's place) and the arrows.
    {64, 187},
    {79, 188},
    {80, 189},
    {90, 190},
    {96, 63},
    {97, 64},
    {98, 65},
    {99, 61},
    {100, 66},
    {101, 67},
    {103, 87},
    {105, 183},
    {106, 186},
    {107, 184},
    {109, 68},
    {111, 88},
    {113, 185},
    {114, 110},
    {115, 102},
    {116, 104},
    {117, 111},
    {118, 62},
    {119, 107},
    {120, 60},
    {121, 109},
    {122, 59},
    {123, 105},
    {124, 106},
    {125, 108},
    {126, 103},
};

// The keysyms with a fixed key code, and the characters the input code expects of the
// special keys.
struct Named {
    std::uint32_t keysym;
    std::uint16_t keyCode;
    std::u16string_view characters;
};

constexpr Named named[] = {
    {0xff09, keyCode::tab, u"\t"},
    {0xfe20, keyCode::tab, u"\t"},  // ISO_Left_Tab, which Shift-Tab gives
    {0xff0d, keyCode::returnKey, u"\r"},
    {0xff8d, keyCode::keypadEnter, u"\x0003"},
    {0xff08, keyCode::deleteBackward, u"\x007F"},
    {0xff1b, keyCode::escape, u"\x001B"},
    {0xffff, keyCode::deleteForward, u"\uF728"},
    {0xff51, keyCode::leftArrow, u"\uF702"},
    {0xff53, keyCode::rightArrow, u"\uF703"},
    {0xff54, keyCode::downArrow, u"\uF701"},
    {0xff52, keyCode::upArrow, u"\uF700"},
    {0xff50, 115, u"\uF729"},  // Home
    {0xff57, 119, u"\uF72B"},  // End
    {0xff55, 116, u"\uF72C"},  // Page Up
    {0xff56, 121, u"\uF72D"},  // Page Down
    {0xffbe, 122, u"\uF704"},  // F1
    {0xffbf, 120, u"\uF705"},
    {0xffc0, 99, u"\uF706"},
    {0xffc1, 118, u"\uF707"},
    {0xffc2, 96, u"\uF708"},
    {0xffc3, 97, u"\uF709"},
    {0xffc4, 98, u"\uF70A"},
    {0xffc5, 100, u"\uF70B"},
    {0xffc6, 101, u"\uF70C"},
    {0xffc7, 109, u"\uF70D"},
    {0xffc8, 103, u"\uF70E"},
    {0xffc9, 111, u"\uF70F"},  // F12
    {0xffca, 105, u"\uF710"},
    {0xffcb, 107, u"\uF711"},
    {0xffcc, 113, u"\uF712"},
    {0xffcd, 106, u"\uF713"},
    {0xffce, 64, u"\uF714"},
    {0xffcf, 79, u"\uF715"},
    {0xffd0, 80, u"\uF716"},
    {0xffd1, 90, u"\uF717"},  // F20
    {0xffb0, 82, u"0"},
    {0xffb1, 83, u"1"},
    {0xffb2, 84, u"2"},
    {0xffb3, 85, u"3"},
    {0xffb4, 86, u"4"},
    {0xffb5, 87, u"5"},
    {0xffb6, 88, u"6"},
    {0xffb7, 89, u"7"},
    {0xffb8, 91, u"8"},
    {0xffb9, 92, u"9"},
    {0xffae, 65, u"."},
    {0xffaa, 67, u"*"},
    {0xffab, 69, u"+"},
    {0xffad, 78, u"-"},
    {0xffaf, 75, u"/"},
    {0xffbd, 81, u"="},
};

const Named* findNamed(std::uint32_t keysym)
{
    for (const Named& entry : named) {
        if (entry.keysym == keysym) {
            return &entry;
        }
    }
    return nullptr;
}

// Each core modifier bit with its flag. Num Lock (Mod2) and AltGr (Mod5) have none.
struct ModifierBit {
    std::uint32_t state;
    ModifierFlags flag;
};

constexpr ModifierBit modifierBits[] = {
    {KeyTranslationTable::XState::shift, modifierFlag::shift},
    {KeyTranslationTable::XState::lock, modifierFlag::capsLock},
    {KeyTranslationTable::XState::control, modifierFlag::command},
    {KeyTranslationTable::XState::mod1, modifierFlag::option},
    {KeyTranslationTable::XState::mod4, modifierFlag::control},
};

bool isKeypad(std::uint32_t keysym) { return keysym >= 0xff80 && keysym <= 0xffbd; }

// The Cyrillic and Greek keysyms that predate the Unicode keysyms and that their layouts
// still give.
constexpr std::u16string_view cyrillicLower = u"юабцдефгхийклмнопярстужвьызшэщчъ";

char32_t codePoint(std::uint32_t keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) {
        return keysym;
    }
    if (keysym >= 0x01000100 && keysym <= 0x0110ffff) {
        return keysym - 0x01000000;
    }
    if (keysym >= 0x6c0 && keysym <= 0x6df) {
        return cyrillicLower[keysym - 0x6c0];
    }
    if (keysym >= 0x6e0 && keysym <= 0x6ff) {
        return cyrillicLower[keysym - 0x6e0] - 0x20;
    }
    if (keysym == 0x6a3 || keysym == 0x6b3) {
        return keysym == 0x6a3 ? U'ё' : U'Ё';
    }
    if (keysym >= 0x7c1 && keysym <= 0x7d9 && keysym != 0x7d3) {
        return 0x391 + (keysym - 0x7c1);
    }
    if (keysym >= 0x7e1 && keysym <= 0x7f9) {
        return 0x3b1 + (keysym - 0x7e1);
    }
    return 0;
}

std::u16string utf16(char32_t point)
{
    if (point == 0) {
        return {};
    }
    if (point < 0x10000) {
        return std::u16string(1, static_cast<char16_t>(point));
    }
    point -= 0x10000;
    return {static_cast<char16_t>(0xd800 + (point >> 10)), static_cast<char16_t>(0xdc00 + (point & 0x3ff))};
}

}  // namespace

std::optional<std::uint16_t> KeyTranslationTable::keyCode(std::uint32_t xKeyCode, std::uint32_t keysym)
{
    if (const Named* entry = findNamed(keysym)) {
        return entry->keyCode;
    }
    // Letters in either case, digits and the unshifted punctuation at their US places; the
    // shifted symbols move between layouts, so their key's place decides.
    if (keysym >= 0x21 && keysym <= 0x7e) {
        const char character = static_cast<char>(keysym);
        const auto stroke = USKeyboardLayout::keyStroke(std::string_view(&character, 1));
        const bool letter = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
        if (stroke && (stroke->flags == 0 || letter)) {
            return stroke->keyCode;
        }
    }
    if (keysym == 0x20) {
        return keyCode::space;
    }
    for (const Position& position : positions) {
        if (position.evdev + evdevOffset == xKeyCode) {
            return position.keyCode;
        }
    }
    return std::nullopt;
}

ModifierFlags KeyTranslationTable::flags(std::uint16_t keyCode, std::uint32_t keysym, std::uint32_t state)
{
    ModifierFlags flags = USKeyboardLayout::inherentFlags(keyCode);
    if (isKeypad(keysym)) {
        flags |= modifierFlag::numericPad;
    }
    for (const ModifierBit& bit : modifierBits) {
        if ((state & bit.state) != 0) {
            flags |= bit.flag;
        }
    }
    return flags;
}

std::u16string KeyTranslationTable::characters(std::uint32_t keysym)
{
    if (const Named* entry = findNamed(keysym)) {
        return std::u16string(entry->characters);
    }
    return utf16(codePoint(keysym));
}

std::optional<KeyTranslationTable::Key> KeyTranslationTable::translate(std::uint32_t xKeyCode, std::uint32_t keysym,
                                                                       std::uint32_t state)
{
    const std::optional<std::uint16_t> code = keyCode(xKeyCode, keysym);
    if (!code) {
        return std::nullopt;
    }
    return Key{*code, flags(*code, keysym, state), characters(keysym)};
}

std::optional<std::uint32_t> KeyTranslationTable::keysym(std::uint16_t keyCode)
{
    for (const Named& entry : named) {
        if (entry.keyCode == keyCode) {
            return entry.keysym;
        }
    }
    const std::u16string typed = USKeyboardLayout::characters(keyCode, 0);
    if (typed.size() == 1 && typed.front() >= 0x20 && typed.front() <= 0x7e) {
        return typed.front();
    }
    return std::nullopt;
}

std::optional<std::uint32_t> KeyTranslationTable::usXKeyCode(std::uint16_t keyCode)
{
    for (const Position& position : positions) {
        if (position.keyCode == keyCode) {
            return position.evdev + evdevOffset;
        }
    }
    return std::nullopt;
}

std::uint32_t KeyTranslationTable::xState(ModifierFlags flags)
{
    std::uint32_t state = 0;
    for (const ModifierBit& bit : modifierBits) {
        if ((flags & bit.flag) != 0 && bit.flag != modifierFlag::capsLock) {
            state |= bit.state;
        }
    }
    return state;
}

}  // namespace quillora::platform
