#pragma once

#include <array>
#include <string_view>

#include "core/RawValueEnum.h"

namespace quillora {

// Which of the three accept shortcuts is meant: the one that accepts the next word, the next
// phrase, or the whole remaining suggestion. Identified by the case name.
enum class ShortcutType {
    word,
    phrase,
    full,
};

template <>
inline constexpr std::array<ShortcutType, 3> allCases<ShortcutType>{
    ShortcutType::word,
    ShortcutType::phrase,
    ShortcutType::full,
};

constexpr std::string_view toRawValue(ShortcutType type)
{
    switch (type) {
    case ShortcutType::word: return "word";
    case ShortcutType::phrase: return "phrase";
    case ShortcutType::full: return "full";
    }
    return {};
}

}  // namespace quillora
