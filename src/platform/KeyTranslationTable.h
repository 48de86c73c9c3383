#pragma once

#include "platform/ModifierFlags.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillora::platform {

// The one table between the X Window System's keys and this program's key codes, modifier
// flags and special-key characters. It works on numbers only, so that the X11 input layer
// (from XKB) and the settings window's key recorder (from Qt's native scan code, virtual key
// and modifiers) translate alike.
//
// An X key is its X key code (the evdev code plus 8), its keysym at the current group and
// shift level, and the core modifier state. Its key code comes from the keysym when the
// table knows it (so that a layout's "z" is Z wherever the key lies), else from the X key
// code's position on a US keyboard (so that a non-Latin letter still has its key). X Control
// stands for Command, Alt (Mod1) for Option, Super (Mod4) for Control; AltGr sets no flag,
// its character is in the text.
class KeyTranslationTable {
public:
    // The core protocol's modifier state bits.
    struct XState {
        static constexpr std::uint32_t shift = 1U << 0;
        static constexpr std::uint32_t lock = 1U << 1;
        static constexpr std::uint32_t control = 1U << 2;
        static constexpr std::uint32_t mod1 = 1U << 3;
        static constexpr std::uint32_t mod2 = 1U << 4;
        static constexpr std::uint32_t mod4 = 1U << 6;
        static constexpr std::uint32_t mod5 = 1U << 7;
    };

    struct Key {
        std::uint16_t keyCode = 0;
        ModifierFlags flags = 0;
        // The text the key types at its level, without Control's transformation; for special
        // keys the characters the input code expects of them.
        std::u16string characters;

        bool operator==(const Key&) const = default;
    };

    // None when neither the keysym nor the X key code has a key code.
    static std::optional<Key> translate(std::uint32_t xKeyCode, std::uint32_t keysym, std::uint32_t state);
    static std::optional<std::uint16_t> keyCode(std::uint32_t xKeyCode, std::uint32_t keysym);
    static ModifierFlags flags(std::uint16_t keyCode, std::uint32_t keysym, std::uint32_t state);
    static std::u16string characters(std::uint32_t keysym);

    // The opposite direction. The keysym a key code stands for (the lower-case letter, the
    // unshifted character, the special key); none for a key known only by position.
    static std::optional<std::uint32_t> keysym(std::uint16_t keyCode);
    // The X key code of the key at the key code's US position.
    static std::optional<std::uint32_t> usXKeyCode(std::uint16_t keyCode);
    // The core modifier state that gives the shortcut modifiers of `flags`.
    static std::uint32_t xState(ModifierFlags flags);
};

}  // namespace quillora::platform
