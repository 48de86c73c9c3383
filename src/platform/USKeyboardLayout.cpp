#include "platform/USKeyboardLayout.h"

#include "platform/KeyCodes.h"

namespace quillora::platform {

namespace {

struct Key {
    std::uint16_t keyCode;
    char16_t unshifted;
    char16_t shifted;  // equal to unshifted for the special keys
};

constexpr Key keys[] = {
    {0, u'a', u'A'},
    {1, u's', u'S'},
    {2, u'd', u'D'},
    {3, u'f', u'F'},
    {4, u'h', u'H'},
    {5, u'g', u'G'},
    {6, u'z', u'Z'},
    {7, u'x', u'X'},
    {8, u'c', u'C'},
    {9, u'v', u'V'},
    {11, u'b', u'B'},
    {12, u'q', u'Q'},
    {13, u'w', u'W'},
    {14, u'e', u'E'},
    {15, u'r', u'R'},
    {16, u'y', u'Y'},
    {17, u't', u'T'},
    {18, u'1', u'!'},
    {19, u'2', u'@'},
    {20, u'3', u'#'},
    {21, u'4', u'$'},
    {22, u'6', u'^'},
    {23, u'5', u'%'},
    {24, u'=', u'+'},
    {25, u'9', u'('},
    {26, u'7', u'&'},
    {27, u'-', u'_'},
    {28, u'8', u'*'},
    {29, u'0', u')'},
    {30, u']', u'}'},
    {31, u'o', u'O'},
    {32, u'u', u'U'},
    {33, u'[', u'{'},
    {34, u'i', u'I'},
    {35, u'p', u'P'},
    {37, u'l', u'L'},
    {38, u'j', u'J'},
    {39, u'\'', u'"'},
    {40, u'k', u'K'},
    {41, u';', u':'},
    {42, u'\\', u'|'},
    {43, u',', u'<'},
    {44, u'/', u'?'},
    {45, u'n', u'N'},
    {46, u'm', u'M'},
    {47, u'.', u'>'},
    {49, u' ', u' '},
    {50, u'`', u'~'},
    {36, u'\r', u'\r'},
    {48, u'\t', u'\t'},
    {51, u'\x7F', u'\x7F'},
    {53, u'\x1B', u'\x1B'},
    {76, u'\x03', u'\x03'},
    {117, u'\uF728', u'\uF728'},
    {123, u'\uF702', u'\uF702'},
    {124, u'\uF703', u'\uF703'},
    {125, u'\uF701', u'\uF701'},
    {126, u'\uF700', u'\uF700'},
};

const Key* find(std::uint16_t keyCode)
{
    for (const Key& key : keys) {
        if (key.keyCode == keyCode) {
            return &key;
        }
    }
    return nullptr;
}

bool isLetter(char16_t character) { return character >= u'a' && character <= u'z'; }

}  // namespace

std::optional<USKeyboardLayout::KeyStroke> USKeyboardLayout::keyStroke(std::string_view character)
{
    if (character == "\n" || character == "\r" || character == "\r\n") {
        return KeyStroke{keyCode::returnKey, 0, u"\r"};
    }
    if (character.size() != 1) {
        return std::nullopt;
    }
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(character.front()));
    for (const Key& key : keys) {
        if (key.unshifted == unit) {
            return KeyStroke{key.keyCode, 0, std::u16string(1, unit)};
        }
        if (key.shifted == unit) {
            return KeyStroke{key.keyCode, modifierFlag::shift, std::u16string(1, unit)};
        }
    }
    return std::nullopt;
}

std::u16string USKeyboardLayout::characters(std::uint16_t keyCode, ModifierFlags flags)
{
    const Key* key = find(keyCode);
    if (!key) {
        return {};
    }
    const bool letter = isLetter(key->unshifted);
    if (letter && (flags & modifierFlag::control) != 0) {
        return std::u16string(1, static_cast<char16_t>(key->unshifted - u'a' + 1));
    }
    const bool shifted = (flags & modifierFlag::shift) != 0 || (letter && (flags & modifierFlag::capsLock) != 0);
    return std::u16string(1, shifted ? key->shifted : key->unshifted);
}

ModifierFlags USKeyboardLayout::inherentFlags(std::uint16_t keyCode)
{
    switch (keyCode) {
    case keyCode::leftArrow:
    case keyCode::rightArrow:
    case keyCode::downArrow:
    case keyCode::upArrow: return modifierFlag::numericPad | modifierFlag::function;
    case keyCode::deleteForward: return modifierFlag::function;
    case keyCode::keypadEnter: return modifierFlag::numericPad;
    default: return 0;
    }
}

}  // namespace quillora::platform
