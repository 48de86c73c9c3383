#include "settings/views/KeyRecorderKeyEvents.h"

#include <QKeyEvent>
#include <QString>

#include "platform/KeyTranslationTable.h"

namespace quillora {

namespace {

using XState = platform::KeyTranslationTable::XState;

struct QtKeysym {
    int key;
    std::uint32_t keysym;
};

constexpr QtKeysym specialKeys[] = {
    {Qt::Key_Tab, 0xff09},       {Qt::Key_Backtab, 0xfe20}, {Qt::Key_Return, 0xff0d},   {Qt::Key_Enter, 0xff8d},
    {Qt::Key_Backspace, 0xff08}, {Qt::Key_Delete, 0xffff},  {Qt::Key_Escape, 0xff1b},   {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},        {Qt::Key_Right, 0xff53},   {Qt::Key_Down, 0xff54},     {Qt::Key_Home, 0xff50},
    {Qt::Key_End, 0xff57},       {Qt::Key_PageUp, 0xff55},  {Qt::Key_PageDown, 0xff56},
};

// The keypad's keys as Qt reports them (the character with the keypad modifier).
constexpr QtKeysym keypadKeys[] = {
    {Qt::Key_Asterisk, 0xffaa}, {Qt::Key_Plus, 0xffab},  {Qt::Key_Minus, 0xffad}, {Qt::Key_Period, 0xffae},
    {Qt::Key_Slash, 0xffaf},    {Qt::Key_Equal, 0xffbd}, {Qt::Key_Enter, 0xff8d},
};

// Shift, Control, Alt, Super, Caps Lock and AltGr (and the other modifier keys of X): the
// original platform sends no key-down for them.
bool isModifierKey(int key, std::uint32_t keysym)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch: return true;
    default: break;
    }
    // Shift_L .. Hyper_R, and the ISO shift and lock keysyms (ISO_Level3_Shift is AltGr).
    return (keysym >= 0xffe1 && keysym <= 0xffee) || (keysym >= 0xfe01 && keysym <= 0xfe13);
}

std::uint32_t xState(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t state = 0;
    if (modifiers & Qt::ShiftModifier) {
        state |= XState::shift;
    }
    if (modifiers & Qt::ControlModifier) {
        state |= XState::control;
    }
    if (modifiers & Qt::AltModifier) {
        state |= XState::mod1;
    }
    if (modifiers & Qt::MetaModifier) {
        state |= XState::mod4;
    }
    return state;
}

// What the key types with Shift as the only modifier: the Qt key's character, a letter in lower
// case unless Shift is held. None for keys without a character.
std::optional<std::string> charactersIgnoringModifiers(int key, Qt::KeyboardModifiers modifiers)
{
    if (key < 0x20 || key > 0xff || key == 0x7f) {
        return std::nullopt;
    }
    QChar character(static_cast<char16_t>(key));
    if (!(modifiers & Qt::ShiftModifier)) {
        character = character.toLower();
    }
    return QString(character).toStdString();
}

}  // namespace

std::optional<std::uint32_t> keysymForQtKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) {
            return 0xffb0 + static_cast<std::uint32_t>(key - Qt::Key_0);
        }
        for (const QtKeysym& entry : keypadKeys) {
            if (entry.key == key) {
                return entry.keysym;
            }
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<std::uint32_t>(key - Qt::Key_A + 'a');
    }
    if (key >= 0x20 && key <= 0x7e) {
        return static_cast<std::uint32_t>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20) {
        return 0xffbe + static_cast<std::uint32_t>(key - Qt::Key_F1);
    }
    for (const QtKeysym& entry : specialKeys) {
        if (entry.key == key) {
            return entry.keysym;
        }
    }
    return std::nullopt;
}

std::optional<platform::LocalKeyDown> recorderKeyDown(const QKeyEvent& event)
{
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    std::uint32_t xKeyCode = event.nativeScanCode();
    std::uint32_t keysym = event.nativeVirtualKey();
    if (xKeyCode == 0) {
        keysym = keysymForQtKey(key, modifiers).value_or(0);
    }
    if (isModifierKey(key, keysym)) {
        return std::nullopt;
    }
    const auto translated = platform::KeyTranslationTable::translate(xKeyCode, keysym, xState(modifiers));
    if (!translated) {
        return std::nullopt;
    }
    return platform::LocalKeyDown{translated->keyCode, translated->flags, charactersIgnoringModifiers(key, modifiers)};
}

}  // namespace quillora
