#pragma once

// The key chords that both key taps recognise the same way.

#include <cstdint>

#include "platform/KeyCodes.h"
#include "platform/ModifierFlags.h"

namespace quillora {

// Command-Shift-3, -4 or -5, with or without Control: the system's screenshot chords. They
// win over any accept shortcut set to the same chord and always reach the system.
constexpr bool isScreenshotChord(uint16_t code, ModifierFlags flags)
{
    constexpr ModifierFlags considered = modifierFlag::shift | modifierFlag::option | modifierFlag::command;
    return (flags & considered) == (modifierFlag::command | modifierFlag::shift) &&
           (code == keyCode::three || code == keyCode::four || code == keyCode::five);
}

// Whether a key-down is the shortcut: the same key, with Shift, Control, Option and Command
// each held exactly when the shortcut holds it (Caps Lock, Fn and the numeric-pad bit play
// no part).
constexpr bool matchesShortcut(uint16_t code, ModifierFlags flags, uint16_t shortcutKeyCode,
                               ModifierFlags shortcutModifiers)
{
    return code == shortcutKeyCode &&
           (flags & modifierFlag::shortcutModifiers) == (shortcutModifiers & modifierFlag::shortcutModifiers);
}

}  // namespace quillora
