#pragma once

#include <cstdint>

namespace quillora {

// Modifier flags of key events and shortcuts: an unsigned 64-bit option set with the bit
// values of the original desktop platform's event flags, which the Linux input layer
// translates to at its edge. Shortcuts compare only the four modifier bits; Caps Lock, the
// numeric-pad bit (set on arrow and keypad keys) and the Fn bit (set on function and
// navigation keys) take part in no comparison.
using ModifierFlags = uint64_t;

namespace modifierFlag {
inline constexpr ModifierFlags capsLock = 0x10000;
inline constexpr ModifierFlags shift = 0x20000;
inline constexpr ModifierFlags control = 0x40000;
inline constexpr ModifierFlags option = 0x80000;
inline constexpr ModifierFlags command = 0x100000;
inline constexpr ModifierFlags numericPad = 0x200000;
inline constexpr ModifierFlags function = 0x800000;
// Shift, Control, Option and Command together.
inline constexpr ModifierFlags shortcutModifiers = shift | control | option | command;
}  // namespace modifierFlag

}  // namespace quillora
