#pragma once

// Display names of keys and modifier sets, from which shortcut labels are made.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ModifierFlags.h"

namespace quillora {

// The English names of the keys that produce no printable text (Tab, Space, the arrows, F1
// to F12 ...), by virtual key code. Built once on first use; safe under concurrent first use.
const std::map<uint16_t, std::string>& keyCodeNameTable();

// The table's name of the key; else the characters it types upper-cased, when there are
// any; else "Key " and the key code in decimal.
std::string keyCodeDisplayName(uint16_t keyCode, const std::optional<std::string>& characters = std::nullopt);

// The glyphs of the set modifiers in the fixed order Control, Option, Shift, Command
// ("⌃⌥⇧⌘"); empty for none.
std::string modifierFlagsGlyphs(ModifierFlags flags);

}  // namespace quillora
