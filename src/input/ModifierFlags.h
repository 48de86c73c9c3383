#pragma once

#include <cstdint>

namespace quillora {

// Modifier flags of key events and shortcuts: an unsigned 64-bit option set with the bit
// values of the original desktop platform's event flags, which the Linux input layer
// translates to at its edge. Shortcuts compare only the four bits below.
using ModifierFlags = uint64_t;

namespace modifierFlag {
inline constexpr ModifierFlags shift = 0x20000;
inline constexpr ModifierFlags control = 0x40000;
inline constexpr ModifierFlags option = 0x80000;
inline constexpr ModifierFlags command = 0x100000;
}  // namespace modifierFlag

}  // namespace quillora
