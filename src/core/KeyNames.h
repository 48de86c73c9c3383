#pragma once

// Display names of keys and modifier sets, from which shortcut labels are made. Labels are
// written the way the desktop writes shortcuts ("Ctrl+Space", "Shift+Tab", "Super+A"): on
// Linux Ctrl stands for the Command flag, Super for Control and Alt for Option.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ModifierFlags.h"

namespace quillora {

// The English names of the keys that produce no printable text (Tab, Space, the arrows, F1
// to F12 ...), by virtual key code, as a PC keyboard names them. Built once on first use; safe
// under concurrent first use.
const std::map<uint16_t, std::string>& keyCodeNameTable();

// The table's name of the key; else the characters it types upper-cased, when there are
// any; else "Key " and the key code in decimal.
std::string keyCodeDisplayName(uint16_t keyCode, const std::optional<std::string>& characters = std::nullopt);

// The names of the set modifiers, each followed by "+", in the order Super, Ctrl, Alt, Shift
// ("Super+Ctrl+Alt+Shift+"); empty for none. Other bits (Caps Lock ...) have no name.
std::string modifierFlagsPrefix(ModifierFlags flags);

// The key's part of a shortcut label: the label trimmed, without the modifier names and the
// modifier glyphs ("⌃⌥⇧⌘" of older versions) it starts with. "⌘Space" and "Ctrl+Space" both
// give "Space"; a label that is nothing but modifiers gives "".
std::string shortcutKeyName(std::string_view label);

// A shortcut's label in the desktop's notation: the modifiers' names, then the key's part of
// `label`, or the key code's name when the label has none. Labels stored by older versions
// ("⇧Tab", "⌘Space") come out as "Shift+Tab" and "Ctrl+Space"; a label in this notation comes
// out as it was.
std::string shortcutLabel(uint16_t keyCode, ModifierFlags modifiers, std::string_view label);

}  // namespace quillora
