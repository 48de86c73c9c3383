#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "profile/TokenProfileFlags.h"

namespace quillora {

// The lists of token ids in a profile's special-lists section, in their stored order. Each
// holds the tokens whose flags carry the flag of the same name.
enum class SpecialList : uint32_t {
    excluded = 0,
    stop = 1,
    newline = 2,
    whitespace = 3,
    sentenceEnd = 4,
    emoji = 5,
    chatMarker = 6,
};

inline constexpr std::array<SpecialList, 7> allSpecialLists{
    SpecialList::excluded,    SpecialList::stop,  SpecialList::newline,    SpecialList::whitespace,
    SpecialList::sentenceEnd, SpecialList::emoji, SpecialList::chatMarker,
};

constexpr std::string_view caseName(SpecialList list)
{
    constexpr std::array<std::string_view, 7> names{
        "excluded", "stop", "newline", "whitespace", "sentenceEnd", "emoji", "chatMarker",
    };
    return names[static_cast<size_t>(list)];
}

// The flag that puts a token into the list.
constexpr TokenProfileFlags flag(SpecialList list)
{
    constexpr std::array<TokenProfileFlags, 7> flags{
        TokenProfileFlags::excluded,   TokenProfileFlags::stop,        TokenProfileFlags::newline,
        TokenProfileFlags::whitespace, TokenProfileFlags::sentenceEnd, TokenProfileFlags::emoji,
        TokenProfileFlags::chatMarker,
    };
    return flags[static_cast<size_t>(list)];
}

}  // namespace quillora
