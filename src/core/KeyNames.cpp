#include "core/KeyNames.h"

#include "foundation/Text.h"

namespace quillora {

const std::map<uint16_t, std::string>& keyCodeNameTable()
{
    static const std::map<uint16_t, std::string> table{
        {48, "Tab"},       {49, "Space"}, {51, "Delete"},      {53, "Escape"},       {117, "Forward Delete"},
        {36, "Return"},    {76, "Enter"}, {123, "Left Arrow"}, {124, "Right Arrow"}, {125, "Down Arrow"},
        {126, "Up Arrow"}, {122, "F1"},   {120, "F2"},         {99, "F3"},           {118, "F4"},
        {96, "F5"},        {97, "F6"},    {98, "F7"},          {100, "F8"},          {101, "F9"},
        {109, "F10"},      {103, "F11"},  {111, "F12"},
    };
    return table;
}

std::string keyCodeDisplayName(uint16_t keyCode, const std::optional<std::string>& characters)
{
    const auto& table = keyCodeNameTable();
    if (const auto found = table.find(keyCode); found != table.end()) {
        return found->second;
    }
    if (characters && !characters->empty()) {
        return foundation::text::uppercased(*characters);
    }
    return "Key " + std::to_string(keyCode);
}

std::string modifierFlagsGlyphs(ModifierFlags flags)
{
    static constexpr struct {
        ModifierFlags flag;
        std::string_view glyph;
    } glyphs[] = {
        {modifierFlag::control, "\u2303"},
        {modifierFlag::option, "\u2325"},
        {modifierFlag::shift, "\u21E7"},
        {modifierFlag::command, "\u2318"},
    };
    std::string result;
    for (const auto& [flag, glyph] : glyphs) {
        if ((flags & flag) != 0) {
            result += glyph;
        }
    }
    return result;
}

}  // namespace quillora
