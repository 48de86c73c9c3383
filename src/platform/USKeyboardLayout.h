#pragma once

#include "platform/ModifierFlags.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::platform {

// A US ANSI keyboard with the US layout, whose special keys type the characters the input code
// expects of them (Tab "\t", Return "\r", keypad Enter U+0003, Delete U+007F, Escape U+001B,
// Forward Delete U+F728, the arrows U+F700 to U+F703). The simulated desktop types with it, and
// the X11 key translation takes the key codes of letters, digits and punctuation from it.
class USKeyboardLayout {
public:
    // One key with the modifiers that type a character.
    struct KeyStroke {
        std::uint16_t keyCode = 0;
        ModifierFlags flags = 0;
        std::u16string characters;

        bool operator==(const KeyStroke&) const = default;
    };

    // How a character (one grapheme cluster) is typed: its key with Shift when needed; a
    // line break is typed with Return. None when no key types it.
    static std::optional<KeyStroke> keyStroke(std::string_view character);
    // What the key types with these modifiers: Shift (and Caps Lock, for letters) gives the
    // shifted character, Control with a letter its control character; empty for an unknown
    // key. Special keys type their character whatever the modifiers.
    static std::u16string characters(std::uint16_t keyCode, ModifierFlags flags);
    // The flags a key sets by itself: the numeric-pad bit of the arrows and keypad keys, the
    // Fn bit of the arrows and Forward Delete.
    static ModifierFlags inherentFlags(std::uint16_t keyCode);
};

}  // namespace quillora::platform
