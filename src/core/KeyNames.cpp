#include "core/KeyNames.h"

#include <algorithm>
#include <array>

#include "foundation/Text.h"

namespace quillora {

namespace {

namespace text = foundation::text;

struct ModifierName {
    ModifierFlags flag;
    std::string_view name;
};

// The names shown, in the order the desktop writes them.
constexpr std::array<ModifierName, 4> modifierNames{{
    {modifierFlag::control, "Super"},
    {modifierFlag::command, "Ctrl"},
    {modifierFlag::option, "Alt"},
    {modifierFlag::shift, "Shift"},
}};

// Only read, never shown: the glyphs that labels stored by earlier versions start with, for
// Super, Ctrl, Alt and Shift in the order of the names above; a stored label is converted from
// them to the names, and settings files written before keep working.
constexpr std::array<std::string_view, 4> storedLabelSymbols{"\u2303", "\u2318", "\u2325", "\u21E7"};

// The stored symbol or "<name>+" the text starts with; empty when none.
std::string_view leadingModifier(std::string_view label)
{
    for (const std::string_view symbol : storedLabelSymbols) {
        if (label.starts_with(symbol)) {
            return label.substr(0, symbol.size());
        }
    }
    for (const ModifierName& modifier : modifierNames) {
        // "Shift+" and also "Shift + ", but a key named "+" after the last one stays.
        if (label.starts_with(modifier.name) && label.size() > modifier.name.size()) {
            std::string_view rest = label.substr(modifier.name.size());
            const std::size_t spaces = rest.find_first_not_of(' ');
            if (spaces != std::string_view::npos && rest[spaces] == '+') {
                return label.substr(0, modifier.name.size() + spaces + 1);
            }
        }
    }
    return {};
}

}  // namespace

const std::map<uint16_t, std::string>& keyCodeNameTable()
{
    static const std::map<uint16_t, std::string> table{
        {48, "Tab"},   {49, "Space"}, {51, "Backspace"}, {53, "Escape"}, {117, "Delete"}, {36, "Return"},
        {76, "Enter"}, {123, "Left"}, {124, "Right"},    {125, "Down"},  {126, "Up"},     {122, "F1"},
        {120, "F2"},   {99, "F3"},    {118, "F4"},       {96, "F5"},     {97, "F6"},      {98, "F7"},
        {100, "F8"},   {101, "F9"},   {109, "F10"},      {103, "F11"},   {111, "F12"},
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
        return text::uppercased(*characters);
    }
    return "Key " + std::to_string(keyCode);
}

std::string modifierFlagsPrefix(ModifierFlags flags)
{
    std::string result;
    for (const ModifierName& modifier : modifierNames) {
        if ((flags & modifier.flag) != 0) {
            result += modifier.name;
            result += '+';
        }
    }
    return result;
}

std::string shortcutKeyName(std::string_view label)
{
    std::string rest = text::trim(label);
    std::string_view view = rest;
    while (true) {
        const std::string_view modifier = leadingModifier(view);
        if (modifier.empty()) {
            break;
        }
        view.remove_prefix(modifier.size());
        view.remove_prefix(std::min(view.find_first_not_of(' '), view.size()));
    }
    return text::trim(view);
}

std::string shortcutLabel(uint16_t keyCode, ModifierFlags modifiers, std::string_view label)
{
    std::string key = shortcutKeyName(label);
    if (key.empty()) {
        key = keyCodeDisplayName(keyCode);
    }
    return modifierFlagsPrefix(modifiers) + key;
}

}  // namespace quillora
